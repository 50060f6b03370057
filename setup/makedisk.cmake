# Assembles the distribution disk: cmake -DDISK=... -DLZCOMPRESS=... -DSETUPKM=... -DTEXTS=...
# -DBWCC=... -DPROGRAM=... -DHELPFILE=... -P makedisk.cmake
# SETUPKM, BWCC and PROGRAM name the programs as they go on the disk, stripped of their
# debug information.
#
# The plain files are copied, the others compressed under the names the installer's table
# reads. The disk is built beside its place and moved in whole, so a reader never sees
# half of it.
set(staging "${DISK}.new")
file(REMOVE_RECURSE "${staging}")
file(MAKE_DIRECTORY "${staging}")

function(compress source name)
  execute_process(COMMAND "${LZCOMPRESS}" "${source}" "${staging}/${name}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "lzcompress failed on ${source}")
  endif()
endfunction()

file(COPY_FILE "${SETUPKM}" "${staging}/SETUPKM.EXE")
foreach(text FILE_ID.DIZ README.TXT VENDINFO.DIZ VENDOR.TXT)
  file(COPY_FILE "${TEXTS}/${text}" "${staging}/${text}")
endforeach()
compress("${TEXTS}/HELPFILE.WRI" HELPFILE.WR_)
compress("${BWCC}" BWCC.DL_)
compress("${PROGRAM}" KOPLMA41.EX_)
compress("${HELPFILE}" KOPLMA41.HL_)

file(REMOVE_RECURSE "${DISK}")
file(RENAME "${staging}" "${DISK}")
