# Joins the factory bank's preset files, in file-name order, into one C++ source that carries the
# text as bytes, so the library needs no file at run time. Run as: cmake -DBANK_DIR=... -DOUTPUT=... -P
file(GLOB files "${BANK_DIR}/*.txt")
list(SORT files)
set(bytes "")
foreach(f IN LISTS files)
    file(READ "${f}" hex HEX)
    string(APPEND bytes "${hex}0a")
endforeach()
string(LENGTH "${bytes}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}"
    "// Generated from the factory bank's preset files; edit those, not this.\n"
    "namespace orvo::kestil::bankdata\n{\n"
    "extern const char text[];\nextern const int size;\n"
    "const char text[] = {\n${bytes}'\\0'};\n"
    "const int size = ${size};\n}\n")
