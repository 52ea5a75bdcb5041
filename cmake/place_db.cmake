# Puts the delivered data base beside the program unless a data base is already there.
if(NOT EXISTS "${DST}")
  file(COPY_FILE "${SRC}" "${DST}")
  message(STATUS "Delivered data base placed at ${DST}")
endif()
