# Puts the linked page into the site: velk.HASH.js and velk.HASH.wasm, the
# page naming them, and file.gz beside each file. Files of earlier builds go.
#   cmake -DOUT=linked -DSITE=site -DPAGE=index.html -DGZIP=gzip [-DZOPFLI=zopfli] -P ship.cmake
foreach(ext js wasm)
  file(SHA256 ${OUT}/velk.${ext} hash)
  string(SUBSTRING ${hash} 0 16 hash)
  set(${ext}_name velk.${hash}.${ext})
endforeach()

file(MAKE_DIRECTORY ${SITE})
file(GLOB old ${SITE}/*)
if(old)
  file(REMOVE ${old})
endif()
file(COPY_FILE ${OUT}/velk.js ${SITE}/${js_name})
file(COPY_FILE ${OUT}/velk.wasm ${SITE}/${wasm_name})
file(READ ${PAGE} page)
string(REPLACE "velk.js" "${js_name}" page "${page}")
string(REPLACE "velk.wasm" "${wasm_name}" page "${page}")
file(WRITE ${SITE}/index.html "${page}")

# zopfli writes the same format about 6% smaller than gzip -9; gzip -n keeps
# no name or time inside, so the same build gives the same bytes either way.
if(ZOPFLI)
  set(compress ${ZOPFLI} --gzip -c)
else()
  set(compress ${GZIP} -9 -n -c)
endif()
foreach(f index.html ${js_name} ${wasm_name})
  execute_process(COMMAND ${compress} ${SITE}/${f} OUTPUT_FILE ${SITE}/${f}.gz RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "compressing ${f} failed")
  endif()
endforeach()
