# Production endpoints, client keys and report settings are build settings, empty by default:
# local runs and tests use the local profile instead.
set(SONVELA_PROD_API_URL "" CACHE STRING "HTTPS base address of the REST API")
set(SONVELA_PROD_SUPABASE_URL "" CACHE STRING "HTTPS base address of the hosted authentication service")
set(SONVELA_PROD_SUPABASE_ANON_KEY "" CACHE STRING "Publishable key of the hosted authentication service")
set(SONVELA_PROD_API_KEY "" CACHE STRING "The client's API key")
set(SONVELA_PROD_REALTIME_URL "" CACHE STRING "wss address of the realtime endpoint")
set(SONVELA_PROD_IMAGES_URL "" CACHE STRING "HTTPS base address of the image host, ending in /")
set(SONVELA_REPORT_DSN "" CACHE STRING "Error-report DSN")
set(SONVELA_INSTALLER_ID "" CACHE STRING "Installer application id")
set(SONVELA_UPDATE_MANIFEST_URL "" CACHE STRING "Address of the signed update manifest")
set(SONVELA_UPDATE_PUBLIC_KEY "" CACHE STRING
  "Update signing public key: 32 bytes in base64, 44 characters ending in one \"=\"")
include(${CMAKE_CURRENT_LIST_DIR}/SonvelaUpdateKey.cmake)
sonvela_check_update_key("${SONVELA_UPDATE_PUBLIC_KEY}")
set(SONVELA_UPDATE_DOWNLOAD_SITE "sonvela.app" CACHE STRING "Download site named when the program can't update itself")
set(SONVELA_LINK_BASE "https://sonvela.app" CACHE STRING "Base of share links (an https origin, no trailing slash)")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${PROJECT_BINARY_DIR}/generated/build_settings.h @ONLY)
