# make run:  install what is missing, build, start layinst in build/kit
# make test: install what is missing, build, run every test (the package's too)
# make package: the Debian package, build/layinst_<version>_<architecture>.deb
.PHONY: all deps build test run package test-asan clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default

test: build
	@ctest --preset default

run: build
	@cd build/kit && exec ./layinst

package: build
	@cmake --build --preset default --target package

test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

clean:
	rm -rf build build-asan
