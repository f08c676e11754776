# The vendor's addresses, compiled into the editor as constants. They are build
# settings so that a fork or a test build can point them elsewhere.
set(VELLANOR_VENDOR_WEB_HOST "www.quelmarsh.com" CACHE STRING
    "Vendor web host serving version.json and the site; its first label is www")
set(VELLANOR_VENDOR_BARE_HOST "quelmarsh.com" CACHE STRING
    "The vendor web host without its first label")
set(VELLANOR_RELEASE_HOST "github.com" CACHE STRING
    "Code-hosting service holding the vendor's release page")
set(VELLANOR_RELEASE_PATH_PREFIX "quelmarsh/vellanor/" CACHE STRING
    "Release page path on the release host: account/repository/, no leading slash")
set(VELLANOR_CONTACT_ADDRESS "support@quelmarsh.com" CACHE STRING
    "Contact e-mail address shown in the about panel")

set(VELLANOR_SITE_DEFINITIONS
    VELLANOR_VENDOR_WEB_HOST="${VELLANOR_VENDOR_WEB_HOST}"
    VELLANOR_VENDOR_BARE_HOST="${VELLANOR_VENDOR_BARE_HOST}"
    VELLANOR_RELEASE_HOST="${VELLANOR_RELEASE_HOST}"
    VELLANOR_RELEASE_PATH_PREFIX="${VELLANOR_RELEASE_PATH_PREFIX}"
    VELLANOR_CONTACT_ADDRESS="${VELLANOR_CONTACT_ADDRESS}")
