#!/usr/bin/env bash
# Every tracked C and C++ file is laid out as .clang-format says, by Debian
# 12's clang-format (14); tools/format.sh applies the layout.
set -euo pipefail
sh tools/deps.sh clang-format
clang-format --version
sh tools/format.sh --check
echo "format: every file is laid out by .clang-format"
