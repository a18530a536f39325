# Run by the build after omenwick-artwork: the pictures it wrote must be
# exactly OMENWICK_PICTURES, or the program and the resource list differ.
string(REPLACE "," ";" expected "${NAMES}")
file(GLOB written RELATIVE ${DIR} ${DIR}/*.bmp)
list(TRANSFORM written REPLACE "\\.bmp$" "")
set(missing ${expected})
list(REMOVE_ITEM missing ${written})
set(extra ${written})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
    list(JOIN missing ", " missing)
    list(JOIN extra ", " extra)
    message(FATAL_ERROR "omenwick-artwork and OMENWICK_PICTURES in tools/artwork/CMakeLists.txt "
        "disagree.\n  Listed but not drawn: ${missing}\n  Drawn but not listed: ${extra}")
endif()
