#!/usr/bin/env bash
# Makes, for tests only, a certificate authority and a certificate for
# 127.0.0.1 signed by it, in the folder given (default: the test program's
# essai-tls/). Only the test deployment trusts this authority.
set -euo pipefail
DOSSIER=${1:-build-test-deploiement/essai-tls}
mkdir -p "$DOSSIER"
cd "$DOSSIER"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout autorite.key -out autorite.pem -days 2 \
  -subj "/CN=Autorite de test KALVOR" >/dev/null 2>&1
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout serveur.key -out serveur.csr -subj "/CN=127.0.0.1" >/dev/null 2>&1
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >extensions.cnf
openssl x509 -req -in serveur.csr -CA autorite.pem -CAkey autorite.key \
  -CAcreateserial -out serveur.pem -days 2 -extfile extensions.cnf >/dev/null 2>&1
rm -f serveur.csr extensions.cnf autorite.srl
