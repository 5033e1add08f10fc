# Libraries the native core stands on.
set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Interpreter that has PyQt5")
find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
# The binding generator driver replaces private parts of one generator
# release (cmake/sipversion.py): any other stops the configuration here.
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/sipversion.py
  RESULT_VARIABLE ORVO_SIP_CHECK OUTPUT_VARIABLE ORVO_SIP_VERSION ERROR_VARIABLE ORVO_SIP_ERROR
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT ORVO_SIP_CHECK EQUAL 0)
  message(FATAL_ERROR "${ORVO_SIP_ERROR}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/sipversion.py)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Sql Network Xml Svg SerialPort WebKitWidgets PrintSupport)
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GEOS REQUIRED IMPORTED_TARGET geos)
pkg_check_modules(PROJ REQUIRED IMPORTED_TARGET proj)
pkg_check_modules(GDAL REQUIRED IMPORTED_TARGET gdal)
find_library(SPATIALINDEX_LIBRARY spatialindex REQUIRED)
find_path(SPATIALINDEX_INCLUDE_DIR spatialindex/SpatialIndex.h REQUIRED)
add_library(SpatialIndex::SpatialIndex UNKNOWN IMPORTED)
set_target_properties(SpatialIndex::SpatialIndex PROPERTIES
  IMPORTED_LOCATION ${SPATIALINDEX_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${SPATIALINDEX_INCLUDE_DIR})
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(SPATIALITE REQUIRED IMPORTED_TARGET spatialite)
# Map images are written as PNG by the core itself: rows compressed whole by
# libdeflate, or as a stream by zlib.
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
find_package(ZLIB REQUIRED)

find_program(SIP_BUILD sip-build REQUIRED)
execute_process(
  COMMAND ${Python3_EXECUTABLE} -c "import PyQt5, os; print(os.path.join(os.path.dirname(PyQt5.__file__), 'bindings'))"
  OUTPUT_VARIABLE PYQT5_SIP_DIR OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
