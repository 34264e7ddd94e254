# Makes the Debian package of one build with CPack, as scripts/package does,
# into a folder of its own for the tests that look at it (the CTest fixture
# quorvel_package). Prints a line starting "SKIPPED:" (and writes it to
# OUT/SKIPPED for those tests) when no package can be made here.
#
#   cmake -DCPACK=... -DBUILD_DIR=... -DOUT=... -DFULL=ON|OFF -P MakePackage.cmake

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(skip reason)
  file(WRITE ${OUT}/SKIPPED "${reason}\n")
  message("SKIPPED: ${reason}")
endfunction()

if(NOT FULL)
  skip("this build leaves out the wizard or the office, or is instrumented by the sanitizers; the package is made from a full build")
  return()
endif()
# CPack's Debian generator needs dpkg-deb, dpkg-shlibdeps and file.
foreach(tool dpkg-deb dpkg-shlibdeps file)
  find_program(tool_path ${tool} NO_CACHE)
  if(NOT tool_path)
    skip("${tool} is not installed (run scripts/setup), so no Debian package can be made")
    return()
  endif()
  unset(tool_path)
endforeach()

execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${log}")
endif()
file(GLOB packages ${OUT}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages instead of one:\n${log}")
endif()
message("made ${packages}")
