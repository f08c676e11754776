# The engine and its tests cross-compiled for 64-bit ARM and run under qemu-user: the NEON
# lanes against the plain loop, bit for bit. No speed figures (emulated).
set -euo pipefail
source "$VELLANOR_ROOT/scripts/common.sh"
root="$VELLANOR_ROOT/build-arm64"
toolchain="$VELLANOR_ROOT/cmake/aarch64-linux-gnu.cmake"
jobs="${VELLANOR_JOBS:-2}"

# Debian ships GoogleTest as source for every architecture; build it for ARM once.
if [ ! -f "$root/googletest/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$root/googletest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$root/googletest"
    cmake --build "$root/googletest-build" --parallel "$jobs" --target install
fi

configure_tree "$root/engine" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DVELLANOR_ENGINE_ONLY=ON -DGTest_DIR="$root/googletest/lib/cmake/GTest"
build_tree "$root/engine" --target vellanor_engine_tests
cd "$root/engine"
# The long renders (frozen soaks, block-size, restart and damper comparisons) prove
# nothing that depends on the processor once the lanes give the plain loop's bits,
# which the lane tests check here; under emulation they would take a quarter of an hour.
# So, for the same reason, do the lane tests' cases of the plain loop against itself
# (its own calls of other sizes): the native stages run them.
long='FreezeHold|BlockSizeInvariance|EngineRestart|EngineNonFiniteParameter|DamperAtRest|PedalUp'
long="$long|EngineAllocation|DampingFollowsASweptPedal|KeyVoiceLanes\..*/Plain"
ctest --output-on-failure --timeout 900 -j "$jobs" -E "$long"
