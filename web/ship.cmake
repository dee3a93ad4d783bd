# Puts the linked page into the site: velk.HASH.js, velk.HASH.wasm,
# early.HASH.js and page.HASH.js, the page naming them, its manifest and icons, the service
# worker that keeps them all for offline use (its cache named after this
# build), and file.gz beside each text file. Files of earlier builds go.
#   cmake -DOUT=linked -DSITE=site -DWEB=web-sources -DICONS=dir -DGZIP=gzip [-DZOPFLI=zopfli] -P ship.cmake
file(MAKE_DIRECTORY ${SITE})
file(GLOB old ${SITE}/*)
if(old)
  file(REMOVE ${old})
endif()

# A file under the name its content's hash gives it.
function(ship_hashed path text var)
  file(SHA256 ${path} hash)
  if(text)
    string(SHA256 hash "${text}")
  endif()
  string(SUBSTRING ${hash} 0 16 hash)
  get_filename_component(stem ${path} NAME_WE)
  get_filename_component(ext ${path} LAST_EXT)
  set(name ${stem}.${hash}${ext})
  if(text)
    file(WRITE ${SITE}/${name} "${text}")
  else()
    file(COPY_FILE ${path} ${SITE}/${name})
  endif()
  set(${var} ${name} PARENT_SCOPE)
endfunction()

ship_hashed(${OUT}/velk.js "" js_name)
ship_hashed(${OUT}/velk.wasm "" wasm_name)
# The page's scripts, naming the module, without their whole-line comments
# and indentation: a kilobyte less to send.
function(ship_script stem var)
  file(READ ${WEB}/${stem}.js text)
  string(REPLACE "velk.wasm" "${wasm_name}" text "${text}")
  string(REGEX REPLACE "\n[ ]*//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "\n[ ]+" "\n" text "${text}")
  ship_hashed(${WEB}/${stem}.js "${text}" name)
  set(${var} ${name} PARENT_SCOPE)
endfunction()
ship_script(page page_name)
ship_script(early early_name)

file(READ ${WEB}/index.html page)
string(REPLACE "velk.js" "${js_name}" page "${page}")
string(REPLACE "page.js" "${page_name}" page "${page}")
string(REPLACE "early.js" "${early_name}" page "${page}")
string(REPLACE "velk.wasm" "${wasm_name}" page "${page}")
file(WRITE ${SITE}/index.html "${page}")
file(COPY_FILE ${WEB}/manifest.webmanifest ${SITE}/manifest.webmanifest)
file(READ ${WEB}/manifest.webmanifest manifest)
set(icons icon-48.png icon-192.png icon-512.png icon-maskable-512.png)
set(icon_hashes "")
foreach(icon ${icons})
  file(COPY_FILE ${ICONS}/${icon} ${SITE}/${icon})
  file(SHA256 ${ICONS}/${icon} hash)
  string(APPEND icon_hashes ${hash})
endforeach()

# The worker's cache: everything the page needs to run, under a name that
# changes with any of it.
string(SHA256 version "${page}${manifest}${icon_hashes}")
string(SUBSTRING ${version} 0 16 version)
set(files "'./', '${early_name}', '${page_name}', '${js_name}', '${wasm_name}', 'manifest.webmanifest', 'icon-48.png'")
file(READ ${WEB}/sw.js sw)
string(REPLACE "@VERSION@" "${version}" sw "${sw}")
string(REPLACE "@FILES@" "${files}" sw "${sw}")
file(WRITE ${SITE}/sw.js "${sw}")

# zopfli writes the same format about 6% smaller than gzip -9; gzip -n keeps
# no name or time inside, so the same build gives the same bytes either way.
if(ZOPFLI)
  set(compress ${ZOPFLI} --gzip -c)
else()
  set(compress ${GZIP} -9 -n -c)
endif()
foreach(f index.html ${early_name} ${page_name} ${js_name} ${wasm_name} sw.js manifest.webmanifest)
  execute_process(COMMAND ${compress} ${SITE}/${f} OUTPUT_FILE ${SITE}/${f}.gz RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "compressing ${f} failed")
  endif()
endforeach()
