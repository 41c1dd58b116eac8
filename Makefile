# The README's two commands are `make run` and `make test`; `make` builds all.
SHELL := /bin/bash
.DEFAULT_GOAL := all
.PHONY: all setup web hote hote-essai run test test-hote test-web test-e2e lint bench clean

BUILD := build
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

test-hote: hote
	cd $(BUILD) && ctest --output-on-failure --timeout 900

test-web: setup
	npx vitest run

# The update tests drive the test program: its deployment names the loopback
# update server and the test keys the tests sign with.
test-e2e: hote hote-essai
	npx vitest run --config vitest.e2e.config.ts --exclude e2e/mises-a-jour.e2e.ts
	KALVOR_BINAIRE=$(CURDIR)/$(BUILD_ESSAI)/kalvor \
	  npx vitest run --config vitest.e2e.config.ts e2e/mises-a-jour.e2e.ts

test: lint test-web test-hote test-e2e

bench: all
	bash scripts/bench.sh

clean:
	rm -rf $(BUILD) $(BUILD_ESSAI) dist
