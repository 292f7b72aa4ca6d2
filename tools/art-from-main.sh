# Sourced by the build scripts of extra build folders. The art catalogue is data alone: they
# link the one the main build folder compiled, when it has, through the options in `art`.
art=()
main=${BUILD_DIR:-$root/build}
[ -f "$main/plugins/Marlock/art/libMarlockArt.a" ] && art=(-DMARLOCK_ART_FROM="$main")
