# One small source compiled twice through each launcher, into a compiler
# cache of its own: first with a locale set (LANG, LC_ALL), then with none of
# the locale's variables; the second must be a hit.
#
#   cmake -DCONFIGURACAO=FILE -DPASTA=DIR -P cache_locale.cmake
#
# FILE sets compilador, ccache, lancadores (their names) and lancador_NAME
# for each.
cmake_minimum_required(VERSION 3.25)
include(${CONFIGURACAO})

set(locale LANG LC_ALL LC_CTYPE LC_MESSAGES)
# Nothing of the caller's own cache settings but its base folder.
foreach(variavel CCACHE_STATSLOG CCACHE_DISABLE CCACHE_RECACHE CCACHE_READONLY CCACHE_NODIRECT CCACHE_CONFIGPATH)
  unset(ENV{${variavel}})
endforeach()

file(REMOVE_RECURSE ${PASTA})
file(MAKE_DIRECTORY ${PASTA})
set(fonte ${PASTA}/fonte.cpp)
file(WRITE ${fonte} "int dobro(int x) { return 2 * x; }\n")

foreach(nome IN LISTS lancadores)
  set(ENV{CCACHE_DIR} ${PASTA}/${nome})
  foreach(vez com sem)
    if(vez STREQUAL "com")
      set(ENV{LANG} C.UTF-8)
      set(ENV{LC_ALL} C.UTF-8)
    else()
      foreach(variavel IN LISTS locale)
        unset(ENV{${variavel}})
      endforeach()
    endif()
    execute_process(COMMAND ${lancador_${nome}} ${compilador} -O2 -c ${fonte} -o ${PASTA}/${nome}-${vez}.o
      RESULT_VARIABLE resultado ERROR_VARIABLE erro)
    if(NOT resultado EQUAL 0)
      message(FATAL_ERROR "the ${nome} launcher's compile failed (${resultado}): ${erro}")
    endif()
  endforeach()
  execute_process(COMMAND ${ccache} --print-stats OUTPUT_VARIABLE estatisticas RESULT_VARIABLE resultado)
  if(NOT resultado EQUAL 0)
    message(FATAL_ERROR "${ccache} --print-stats failed (${resultado})")
  endif()
  foreach(contador direct_cache_hit preprocessed_cache_hit cache_miss)
    set(${contador} 0)
    if(estatisticas MATCHES "(^|\n)${contador}\t([0-9]+)")
      set(${contador} ${CMAKE_MATCH_2})
    endif()
  endforeach()
  math(EXPR acertos "${direct_cache_hit} + ${preprocessed_cache_hit}")
  if(NOT acertos EQUAL 1 OR NOT cache_miss EQUAL 1)
    message(SEND_ERROR "the ${nome} launcher (${lancador_${nome}}): ${acertos} hit(s) and ${cache_miss} miss(es) "
      "for a compile from a shell with a locale and the same from one without; one of each expected")
  else()
    message(STATUS "the ${nome} launcher: the compile without a locale was a hit")
  endif()
endforeach()
