#!/usr/bin/env bash
# kalvor.exe under Wine, driven from Linux over a real loopback socket: the
# page with its bridge, the secret refused when absent, bridge commands with
# the bearer secret (the platform name, a file saved under an accented name
# into the Wine user's Documents), then a clean stop on a close request. The
# program is a GUI-subsystem one that still writes its address line on the
# output it is handed, in UTF-8.
# Usage: xvfb-run -a scripts/tester-kalvor-wine.sh <kalvor.exe>
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
PROGRAMME=$(realpath "$1")
TRAVAIL=$(mktemp -d /tmp/kalvor-wine-e2e.XXXXXX)
source "$RACINE/scripts/wine-prefixe.sh"
source "$RACINE/scripts/wine-kalvor.sh"
DOSSIERS_UTILISATEUR='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
nettoyer() {
  [ -z "${KALVOR_PID:-}" ] || kill -KILL "$KALVOR_PID" 2>/dev/null || true
  # The prefix may serve later tests: Documents goes back to its place.
  wine reg add "$DOSSIERS_UTILISATEUR" /v Personal \
    /t REG_EXPAND_SZ /d '%USERPROFILE%\Documents' /f >/dev/null 2>&1 || true
  prefixe_fermer
  rm -rf "$TRAVAIL"
}
trap nettoyer EXIT
echec() {
  echo "ÉCHEC : $*" >&2
  cat "$TRAVAIL"/kalvor.erreurs >&2 2>/dev/null || true
  exit 1
}
prefixe_preparer "$TRAVAIL"

# The user's Documents folder, moved (as Windows lets a user do) to a name
# outside every ANSI code page.
DOCUMENTS="$WINEPREFIX/drive_c/Mes documents Ωμέγα été"
mkdir -p "$DOCUMENTS"
LC_ALL=C.UTF-8 wine reg add "$DOSSIERS_UTILISATEUR" \
  /v Personal /t REG_EXPAND_SZ /d 'C:\Mes documents Ωμέγα été' /f >/dev/null

# No console window for a person who double-clicks it.
SOUS_SYSTEME=$(x86_64-w64-mingw32-objdump -p "$PROGRAMME" | grep '^Subsystem')
[[ "$SOUS_SYSTEME" == *"(Windows GUI)"* ]] || echec "sous-système : $SOUS_SYSTEME"

# What the user typed comes back in UTF-8 on the output, whatever the
# system's ANSI code page (the arguments are read from the UTF-16 command
# line, not from the ANSI ones that spell "été" as one byte a letter).
ERREURS=$(wine "$PROGRAMME" --port 'été Ωμέγα' 2>&1 >/dev/null | tr -d '\r' || true)
[ "$ERREURS" = "Port invalide : été Ωμέγα" ] ||
  echec "sortie non UTF-8 : $(printf '%s' "$ERREURS" | od -c | head -3)"

kalvor_demarrer "$PROGRAMME" "$TRAVAIL"
kalvor_attendre_lien 120 || echec "pas de lien KALVOR_URL"
# (a Windows console line ends with CR LF)
tr -d '\r' <"$KALVOR_SORTIE" | grep -qx "KALVOR_URL=http://127.0.0.1:$KALVOR_PORT/?jeton=$KALVOR_JETON" ||
  echec "lien inattendu : $(cat "$KALVOR_SORTIE")"

# The page, with the bridge script the host adds and its security policy.
kalvor_get /index.html -D "$TRAVAIL/entetes" -H "Authorization: Bearer $KALVOR_JETON" >"$TRAVAIL/page"
head -1 "$TRAVAIL/entetes" | grep -q ' 200' || echec "page : $(head -1 "$TRAVAIL/entetes")"
grep -q '__KALVOR_HOTE__' "$TRAVAIL/page" || echec "page sans le pont"
grep -qi '^content-security-policy:' "$TRAVAIL/entetes" || echec "page sans politique de sécurité"
# Every file the page names is carried and served (deflate streams intact).
for ressource in $(grep -o '/assets/[^"]*' "$TRAVAIL/page" | sort -u); do
  code=$(kalvor_get "$ressource" -o /dev/null -w '%{http_code}')
  [ "$code" = 200 ] || echec "$ressource : $code"
done
# Without the secret: neither the page nor a command.
code=$(kalvor_get /index.html -o /dev/null -w '%{http_code}')
[ "$code" = 401 ] || echec "page sans secret : $code"
code=$(curl -sS -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' \
  -d '{"commande":"plateforme_maj"}' "http://127.0.0.1:$KALVOR_PORT/__hote/commande")
[ "$code" = 401 ] || echec "commande sans secret : $code"

reponse=$(kalvor_commande '{"commande":"plateforme_maj"}')
[ "$reponse" = '{"ok":true,"resultat":"windows"}' ] || echec "plateforme_maj : $reponse"

reponse=$(kalvor_commande '{"commande":"enregistrer_fichier_local","arguments":{"dossierApp":"KALVOR","nomFichier":"liste.pdf","contenuBase64":"JVBERi0xLjQK","ouvrirApres":false}}')
echo "$reponse" | grep -q '"ok":true' || echec "enregistrement : $reponse"
# The Documents folder named with letters outside every ANSI code page:
# UTF-8 inside the program, UTF-16 at the Windows calls, and the answer
# spells the path in UTF-8.
echo "$reponse" | grep -q 'Mes documents Ωμέγα été\\\\KALVOR\\\\liste.pdf' || echec "chemin rendu : $reponse"
[ "$(cat "$DOCUMENTS/KALVOR/liste.pdf")" = "%PDF-1.4" ] || echec "fichier absent de $DOCUMENTS"

code=0
kalvor_arreter || code=$?
KALVOR_PID=
[ "$code" = 0 ] || echec "arrêt demandé : code $code"
echo "kalvor.exe sous Wine : page, pont avec secret, sortie et fichier UTF-8, arrêt propre : OK"
