#!/usr/bin/env bash
# Fails, naming each offending #include, when a file includes a header of a folder above its own
# or of another folder on its own floor, when code below the window includes a toolkit header, or
# when files of two folders include each other. Tests (tests/, bench/ and every *_test.cpp) stand
# above everything and are not checked.
set -euo pipefail
cd "$(dirname "$0")/.."

# The floors, top to bottom; folders on one line share a floor. A new folder joins a line here.
FLOORS=(
  "app cli"
  "panel"
  "window"
  "run"
  "crawler"
  "dedupe archive"
  "report"
  "platform"
)
# The first floor that must not see the toolkit.
NO_TOOLKIT_FROM=run

declare -A floor_of
for i in "${!FLOORS[@]}"; do
  for folder in ${FLOORS[$i]}; do floor_of[$folder]=$i; done
done
for folder in tests bench; do floor_of[$folder]=-1; done
no_toolkit_floor=${floor_of[$NO_TOOLKIT_FROM]}

failed=0
declare -A includes  # "including file without extension>included header without extension"
while IFS= read -r file; do
  folder=${file%%/*}
  [[ $file == */* && $file != *_test.cpp && ${floor_of[$folder]:--1} -ge 0 ]] || continue
  floor=${floor_of[$folder]}
  while IFS=: read -r line text; do
    if [[ $text =~ ^#include\ \<(wx|gtk)/ ]]; then
      if ((floor >= no_toolkit_floor)); then
        echo "$file:$line: $text: a toolkit header below the window"
        failed=1
      fi
      continue
    fi
    [[ $text =~ ^#include\ \"(([a-z_]+)/[^\"]+)\" ]] || continue
    header=${BASH_REMATCH[1]} other=${BASH_REMATCH[2]}
    [[ $other != "$folder" && -n ${floor_of[$other]+set} ]] || continue
    includes["${file%.*}>${header%.*}"]=1
    if ((floor_of[$other] <= floor)); then
      echo "$file:$line: $text: $other/ is not below $folder/"
      failed=1
    fi
  done < <(grep -nE '^#include ' "$file" || true)
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')

# Files of two folders that include each other (a.cpp or a.h including b.h, b.cpp or b.h a.h).
for edge in "${!includes[@]}"; do
  from=${edge%%>*} to=${edge#*>}
  if [[ -n ${includes["$to>$from"]+set} && $from < $to ]]; then
    echo "$from and $to include each other"
    failed=1
  fi
done

if ((failed)); then
  echo "Layer check failed: a file includes only from its own folder and the floors below it:"
  for i in "${!FLOORS[@]}"; do echo "  $((i + 1)). ${FLOORS[$i]}"; done
  exit 1
fi
echo "Layers: every include points down."
