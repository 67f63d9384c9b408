# Thin wrapper over CMake: `make run`, `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DTOVAMIR_WERROR=ON
endif

.PHONY: all build run test test-sanitize windows test-windows fuzz bench package check-package clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The quiz runs in the directory make was started from, where ranking.txt lives.
run: build
	@$(BUILD)/tovamir

test: build
	ctest --test-dir $(BUILD) -j 8 --output-on-failure -LE windows

# The Windows console program, cross-built with MinGW-w64.
windows:
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build build-windows -j $(JOBS)
	@echo build-windows/tovamir.exe

# The Windows program under Wine.
test-windows: windows $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DTOVAMIR_WINDOWS_PROGRAM=$(CURDIR)/build-windows/tovamir.exe
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) -j 8 --output-on-failure -L windows

test-sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="$(CMAKE_FLAGS) -DTOVAMIR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# The Debian package, build-package/tovamir_VERSION_amd64.deb.
package:
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack
	@ls build-package/*.deb

check-package: package
	tests/package_check.sh build-package

# The benchmark table, measured on the release build (needs valgrind, bsdgames).
bench:
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build-release -j $(JOBS) --target tovamir fault_shim bench
	build-release/tests/bench

# libFuzzer targets built with clang, each run for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTOVAMIR_FUZZ=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)
	tests/fuzz/run build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-*
