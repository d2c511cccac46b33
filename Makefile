# The two commands a fresh machine needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build dist run test bench clean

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

bench: deps build
	@cmake --build $(BUILD_DIR) --target bench -j$(JOBS)

clean:
	rm -rf $(BUILD_DIR) dist
