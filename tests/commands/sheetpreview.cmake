# The sheet preview's entry point with the real commands.
kv_test(commands_sheetpreview_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheetpreview_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../engine/PagesTestSupport.cpp
  LIBS commands engine frame kctl foundation host kvfixtures)
