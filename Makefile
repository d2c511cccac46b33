# The two commands a fresh machine needs: `make run` and `make test`; `make package` makes the
# Debian package in this folder.
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build dist run test sanitize fuzz bench soak package clean

all: dist

deps:
	@scripts/install-deps

configure:
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

dist: build
	@cmake --build $(BUILD_DIR) --target dist -j$(JOBS)

run: deps dist
	cd dist && ./コルヴェイン

test: deps build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 ctest --output-on-failure -j$(JOBS)

# The tests of the layers without Qt again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of their own, and the replays of the fuzz targets that link Qt.
SANITIZE_BUILD_DIR ?= build-sanitize
sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD_DIR) -DKORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" $(SANITIZE_CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZE_BUILD_DIR) --target qtfree_tests fuzz_qt_replays -j$(JOBS)
	cd $(SANITIZE_BUILD_DIR) && ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -L 'qtfree|fuzz_qt' --output-on-failure -j$(JOBS)

# Every fuzz target for FUZZ_SECONDS (default 600) each; see scripts/fuzz.
fuzz: deps
	@scripts/fuzz

bench: deps build
	@cmake --build $(BUILD_DIR) --target bench -j$(JOBS)

# Long random walks through the windows: SOAK_SEEDS new seeds (default 20) of SOAK_STEPS steps
# (default 3000) after the kept ones (tests/walk/soak-seeds).
soak: deps build
	@tests/walk/soak $(BUILD_DIR)

# The package is made in the build folder and handed over here, one file.
package: deps configure
	@cmake --build $(BUILD_DIR) --target package_contents -j$(JOBS)
	@rm -rf $(BUILD_DIR)/package
	@cd $(BUILD_DIR) && cpack -G DEB -B package >/dev/null
	@cp -v $(BUILD_DIR)/package/korvane_*.deb .

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR) build-fuzz dist
