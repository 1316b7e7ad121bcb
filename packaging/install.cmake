# What `cmake --install` puts where, and the .deb that CPack makes of it.
# wghost lives in lib/qs_www with its services library and the module, so
# that it finds QS_WWW.so beside itself; bin/wghost is a link to it.
set(qs_private_dir lib/qs_www)

install(TARGETS indexer indextest msgsets msgcomp RUNTIME DESTINATION bin)
install(TARGETS wghost RUNTIME DESTINATION ${qs_private_dir})
install(TARGETS wghost_services LIBRARY DESTINATION ${qs_private_dir})
install(TARGETS QS_WWW LIBRARY DESTINATION ${qs_private_dir})
set_target_properties(QS_WWW PROPERTIES INSTALL_RPATH "$ORIGIN")

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../${qs_private_dir}/wghost ${CMAKE_BINARY_DIR}/packaging/wghost SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/wghost DESTINATION bin)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/dist/ DESTINATION share/qs_www)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lay-out-service-host DESTINATION share/qs_www
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
foreach(program indexer indextest msgsets msgcomp wghost)
  install(FILES ${CMAKE_SOURCE_DIR}/man/${program}.1 DESTINATION share/man/man1)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qs-www.service ${CMAKE_SOURCE_DIR}/packaging/qs-www-index.service
              ${CMAKE_SOURCE_DIR}/packaging/qs-www-index.timer
        DESTINATION lib/systemd/system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qs-www)
set(CPACK_PACKAGE_VERSION 1.00)
set(CPACK_PACKAGE_CONTACT "QS_WWW sysop <root@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keyword search for the web site of a BBS host")
set(CPACK_PACKAGE_DESCRIPTION "The indexer builds a keyword index of a web page tree; the host\n wghost serves the site and its search pages through the QS_WWW module.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/prerm
    ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
