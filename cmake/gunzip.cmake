# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -DIN=file.gz -DOUT=file -P gunzip.cmake: the console fonts come gzipped.
execute_process(COMMAND gzip -dc "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip -dc ${IN} failed: ${status}")
endif()
