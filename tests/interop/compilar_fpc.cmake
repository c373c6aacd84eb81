# Compiles FUENTE (a Free Pascal program) into the directory DESTINO.
#   cmake -DFUENTE=dbf_fpc.pas -DDESTINO=dir -P compilar_fpc.cmake
# Without fpc or its database units this fails, naming the packages.
find_program(FPC fpc)
if(NOT FPC)
  message(FATAL_ERROR "fpc not found: the interop tests need the Debian packages fpc and fp-units-db "
                      "(scripts/setup.sh installs them)")
endif()
file(MAKE_DIRECTORY ${DESTINO})
execute_process(COMMAND ${FPC} -O1 -FE${DESTINO} -FU${DESTINO} ${FUENTE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE salida ERROR_VARIABLE salida)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fpc could not compile ${FUENTE} (the unit dbf comes with fp-units-db):\n${salida}")
endif()
