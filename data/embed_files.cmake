# Writes the files INPUTS ("|"-separated) into OUTPUT as C++ byte arrays, with a table
# kProgramIconPngs of {data, size} in input order: how the program carries its icon inside itself.
#   cmake -DINPUTS=a.png|b.png -DOUTPUT=program_icon_data.inc -P embed_files.cmake
string(REPLACE "|" ";" inputs "${INPUTS}")
set(text "// Generated from the program's icon at build time; do not edit.\n")
set(table "")
set(index 0)
foreach(input IN LISTS inputs)
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
         bytes "${bytes}")
  string(APPEND text "const unsigned char kProgramIcon${index}[] = {\n${bytes}};\n")
  string(APPEND table "    {kProgramIcon${index}, sizeof kProgramIcon${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "const struct {\n  const unsigned char* data;\n  size_t size;\n}"
       " kProgramIconPngs[] = {\n${table}};\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
