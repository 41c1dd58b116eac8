# The README's two commands are `make run` and `make test`; `make` builds all.
SHELL := /bin/bash
.DEFAULT_GOAL := all
.PHONY: all setup web hote hote-essai windows deb run test test-hote test-web test-e2e test-windows test-deb lint bench clean

BUILD := build
BUILD_WINDOWS := build-windows
# The host built by clang with its thread-safety analysis as errors (lint).
BUILD_ANALYSE := build-analyse
# The test-only program: same sources, the test deployment (loopback update
# server, test keys), its own page build and its own folder.
BUILD_ESSAI := build-test-deploiement
DEPLOIEMENT_ESSAI := $(CURDIR)/tests/maj-essai/deploiement-essai.json

all: setup web hote

setup:
	@bash scripts/installer-dependances.sh

web: setup
	npx vite build

# The host carries dist/, so the web build comes first.
hote: web
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$$(nproc)

# The Windows program, cross-built with MinGW-w64 into build-windows/; it
# carries dist/ too.
windows: web
	cmake -S . -B $(BUILD_WINDOWS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD_WINDOWS) -j$$(nproc)

# The Linux package of the program, left in build/.
deb: hote
	bash scripts/construire-deb.sh $(BUILD) $(BUILD)

hote-essai: setup
	npx vite build --mode deploiement-essai --outDir $(CURDIR)/$(BUILD_ESSAI)/dist
	cmake -S . -B $(BUILD_ESSAI) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKALVOR_DEPLOIEMENT=$(DEPLOIEMENT_ESSAI) \
	  -DKALVOR_DOSSIER_WEB=$(CURDIR)/$(BUILD_ESSAI)/dist >/dev/null
	cmake --build $(BUILD_ESSAI) -j$$(nproc) --target kalvor

run: all
	bash scripts/lancer.sh

lint: setup
	npx tsc --noEmit -p tsconfig.json
	npx eslint --no-error-on-unmatched-pattern web e2e bench
	npx prettier --check --no-error-on-unmatched-pattern "web/**/*.{ts,tsx,css}" "e2e/**/*.ts" "bench/**/*.ts"
	bash scripts/verifier-format-cpp.sh
	bash scripts/analyser-verrous.sh $(BUILD_ANALYSE)

test-hote: hote
	cd $(BUILD) && ctest --output-on-failure --timeout 900

test-web: setup
	npx vitest run

# Its tests run under Wine in a temporary prefix.
test-windows: windows
	bash scripts/tester-windows.sh $(BUILD_WINDOWS)

# The update tests drive the test program: its deployment names the loopback
# update server and the test keys the tests sign with.
# The Windows program's e2e file runs with the Windows tests, under Wine.
test-e2e: hote hote-essai
	npx vitest run --config vitest.e2e.config.ts --exclude e2e/mises-a-jour.e2e.ts \
	  --exclude e2e/hote-windows.e2e.ts
	KALVOR_BINAIRE=$(CURDIR)/$(BUILD_ESSAI)/kalvor \
	  npx vitest run --config vitest.e2e.config.ts e2e/mises-a-jour.e2e.ts

# Built, checked by lintian, installed with apt-get (as root), started,
# removed.
test-deb: hote
	bash scripts/tester-deb.sh $(BUILD)

test: lint test-web test-hote test-e2e test-windows test-deb

bench: all
	bash scripts/bench.sh

clean:
	rm -rf $(BUILD) $(BUILD_WINDOWS) $(BUILD_ESSAI) $(BUILD_ANALYSE) dist
