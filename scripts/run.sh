#!/usr/bin/env bash
# Builds the program and starts it. It keeps its settings in Config.ini beside the executable.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/brindle-crawler
