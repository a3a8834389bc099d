# The two commands of the README: `make run` and `make test`. Both install what
# the build needs first (scripts/setup does nothing when all is there).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test bench package clean

setup:
	@bash scripts/setup

configure:
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: setup build
	./$(BUILD)/choir-trainer $(ARGS)

# A short fuzzing run of the score reader comes first (it does nothing where
# clang is missing), so ctest's summary stays the last word.
test: setup build
	@bash scripts/fuzz --smoke
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)

# The Debian package, $(BUILD)/choir-trainer_<version>_<arch>.deb; its
# dependencies are read from the libraries the program links.
package: setup build
	cd $(BUILD) && cpack -G DEB

bench: setup build
	cmake --build $(BUILD) -j $(JOBS) --target benches
	@for b in $(BUILD)/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD)
