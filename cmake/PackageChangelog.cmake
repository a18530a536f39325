# Run by CPack on the staged files (CPACK_PRE_BUILD_SCRIPTS): a Debian change
# log names who made each entry with a mail address, which only whoever
# makes the package knows, so the package's copy takes the maintainer's
# where an entry names none.
file(GLOB_RECURSE logs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/changelog.gz")
foreach(log IN LISTS logs)
    string(REGEX REPLACE "\\.gz$" "" plain "${log}")
    execute_process(COMMAND gzip -dc "${log}" OUTPUT_FILE "${plain}" COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${plain}" text)
    string(REGEX REPLACE "\n -- [^<\n]+  " "\n -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  " text "${text}")
    file(WRITE "${plain}" "${text}")
    # -n: no name or time stamp inside, as the build packs it.
    execute_process(COMMAND gzip -9nf "${plain}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
if(NOT logs)
    message(FATAL_ERROR "No change log among the staged files in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
