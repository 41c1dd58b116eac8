#!/usr/bin/env bash
# LAN server figures: static and info requests against nginx serving the same
# bytes (Connection: close and keep-alive, 16 and 256 connections), snapshot
# reads of 5,000 records, mutation pushes with the durable state file, and
# the server's memory before and after an abuse run. Our server keeps a
# connection when the client allows it (HTTP/1.1 without "Connection: close")
# and reads the next request on it, as nginx does, so both keep-alive
# figures reuse connections; the page and /api/wifi/info are ready in
# memory, so the server's event loop writes them itself, without a worker.
# Mutations are measured with 16 concurrent clients (closing and keeping
# their connections) and with one client in sequence, whose rate is bound
# by the durable write's latency: each answer waits for its line in the
# write-ahead file beside the state file to be flushed to disk (one flush,
# shared by the mutations that wait together); the pulls every 2 s, each one
# acknowledged, rewrite the state file and empty the write-ahead file.
# KALVOR_LAN_AUTONOME picks the server binary, so two builds can be run one
# after the other. Prints figures; never fails on a time.
set -uo pipefail
cd "$(dirname "$0")/.."

BINAIRE=${KALVOR_LAN_AUTONOME:-build/src/lan/kalvor_lan_autonome}
DUREE=${KALVOR_BENCH_DUREE:-6s}
for outil in wrk nginx python3 curl; do
  command -v "$outil" >/dev/null || { echo "lan : $outil absent, banc ignoré"; exit 0; }
done
if [ ! -x "$BINAIRE" ]; then
  echo "lan : $BINAIRE absent (lancez make), banc ignoré"
  exit 0
fi

TMP=$(mktemp -d /tmp/kalvor-bench-lan.XXXXXX)
PIDS=()
nettoyer() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$TMP"
}
trap nettoyer EXIT
# nginx workers run as an unprivileged user: they must be able to read.
chmod 755 "$TMP"

port_libre() {
  python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'
}

# A realistic shared snapshot: five modules, 5,000 records in all, and one
# account that the benchmark signs in with.
python3 - "$TMP/snapshot.json" <<'PY'
import json, sys, uuid
pin = "a" * 64
tables = {}
modules = {"joueurs": 1500, "matchs": 800, "entrainements": 1200, "materiel": 500, "caisse": 1000}
n = 0
for table, combien in modules.items():
    lignes = []
    for i in range(combien):
        n += 1
        lignes.append({
            "id": str(uuid.UUID(int=n)), "op_uuid": str(uuid.UUID(int=10**9 + n)),
            "version_enregistrement": 1 + i % 7, "cree_le": "2026-03-01T10:00:00.000Z",
            "modifie_le": "2026-03-02T11:30:00.000Z", "est_exemple": False, "est_formation": False,
            "nom": f"Élément {table} numéro {i}", "categorie": ["senior", "junior", "vétéran"][i % 3],
            "date": f"{1 + i % 28:02d}/0{1 + i % 9}/2026", "montant": (i * 137) % 50000,
            "statut": ["actif", "blessé", "suspendu", "archivé"][i % 4],
            "notes": "Présent à l'entraînement du mardi, bon état d'esprit, à revoir sur le placement.",
            "telephone": f"+221 77 {i % 1000:03d} {i % 100:02d} {i % 97:02d}",
        })
    tables[table] = lignes
snapshot = {
    "app_nom": "KALVOR Quorvane", "app_version": "2.1.0", "identifiant_paquet": "com.kalvor.bench",
    "structure": {"nomOrganisme": "FC Banc d'essai"},
    "comptes": [{"id": "c1", "identifiant": "bench", "nom_complet": "Banc", "role": "gestionnaire",
                 "actif": True, "premier_acces": False, "sel_hex": "00", "pin_hash_hex": pin,
                 "mot_de_passe_hash_hex": ""}],
    "invitations": [], "tables": tables, "tombstones": [],
}
json.dump(snapshot, open(sys.argv[1], "w"), ensure_ascii=False)
PY
echo "lan : snapshot de $(python3 -c "import os;print(round(os.path.getsize('$TMP/snapshot.json')/1e6,2))") Mo, 5000 fiches sur 5 modules"

# Page files: the built interface when present, else a small page.
WEB=dist
[ -f "$WEB/index.html" ] || { WEB="$TMP/web"; mkdir -p "$WEB"; echo '<html><head></head><body>KALVOR</body></html>' > "$WEB/index.html"; }

PORT=$(port_libre)
"$BINAIRE" --port "$PORT" --snapshot "$TMP/snapshot.json" --donnees "$TMP/donnees" \
  --web "$WEB" --tirer-ms 2000 > "$TMP/serveur.log" 2>&1 &
PID_SERVEUR=$!
PIDS+=("$PID_SERVEUR")
for _ in $(seq 100); do grep -q KALVOR_LAN_PORT "$TMP/serveur.log" && break; sleep 0.05; done
PORT=$(sed -n 's/^KALVOR_LAN_PORT=//p' "$TMP/serveur.log")
[ -n "$PORT" ] || { echo "lan : le serveur n'a pas démarré"; cat "$TMP/serveur.log"; exit 0; }
URL="http://127.0.0.1:$PORT"
RSS_DEPART=$(awk '$1 == "VmRSS:" {print $2}' "/proc/$PID_SERVEUR/status")

# nginx serves the very same bytes.
NGINX_RACINE="$TMP/nginx"
mkdir -p "$NGINX_RACINE/api/wifi"
curl -s "$URL/index.html" > "$NGINX_RACINE/index.html"
curl -s "$URL/api/wifi/info" > "$NGINX_RACINE/api/wifi/info"
NGINX_PORT=$(port_libre)
cat > "$TMP/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $TMP/nginx.pid;
error_log $TMP/nginx-erreurs.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 65;
  keepalive_requests 1000000;
  client_body_temp_path $TMP/nginx-corps;
  proxy_temp_path $TMP/nginx-proxy;
  fastcgi_temp_path $TMP/nginx-fcgi;
  uwsgi_temp_path $TMP/nginx-uwsgi;
  scgi_temp_path $TMP/nginx-scgi;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $NGINX_RACINE;
    location = /index.html { default_type "text/html; charset=utf-8"; add_header Cache-Control no-store; }
    location = /api/wifi/info { default_type "application/json; charset=utf-8"; add_header Cache-Control no-store; }
  }
}
CONF
nginx -c "$TMP/nginx.conf" -p "$TMP" > "$TMP/nginx.log" 2>&1 &
PIDS+=("$!")
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$NGINX_PORT/index.html" >/dev/null && break; sleep 0.05; done

debit() { # url connections mode -> requests/s, or nothing on any failed answer
  local entete=()
  [ "$3" = close ] && entete=(-H "Connection: close")
  wrk -t2 -c"$2" -d"$DUREE" "${entete[@]}" "$1" 2>/dev/null |
    awk '/Non-2xx/ {echec = 1} /Requests\/sec/ {debit = $2} END {if (!echec) print debit}'
}
rapport() { python3 -c "a=float('$1' or 0);b=float('$2' or 0);print(round(a/b,2) if b else 'n/a')"; }

printf 'lan : %-16s %-10s %6s %12s %12s %6s\n' chemin mode conn. "nous req/s" "nginx req/s" ratio
for chemin in /index.html /api/wifi/info; do
  for mode in close keep-alive; do
    for connexions in 16 256; do
      ref=$(debit "http://127.0.0.1:$NGINX_PORT$chemin" "$connexions" "$mode")
      nous=$(debit "$URL$chemin" "$connexions" "$mode")
      printf 'lan : %-16s %-10s %6s %12s %12s %6s\n' "$chemin" "$mode" "$connexions" \
        "${nous:-échec}" "${ref:-échec}" "$(rapport "$nous" "$ref")"
    done
  done
done
echo "lan : (cible : ratio >= 0.9)"

memoire() { awk -v c="$1" '$1 == c":" {print $2 " " $3}' "/proc/$PID_SERVEUR/status"; }
echo "lan : mémoire avant lecture du snapshot : RSS $(memoire VmRSS)"

# A phone's sign-in: a one-time challenge, then an HMAC of it keyed by the
# stored PIN hash (here 64 "a").
JETON=$(python3 - "$URL" <<'PY'
import hashlib, hmac, json, sys, urllib.request
url = sys.argv[1]
def poster(chemin, corps):
    r = urllib.request.Request(url + chemin, json.dumps(corps).encode(),
                               {"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(r))
nonce = poster("/api/wifi/defi", {"identifiant": "bench"})["nonce"]
preuve = hmac.new(b"a" * 64, nonce.encode(), hashlib.sha256).hexdigest()
print(poster("/api/wifi/login", {"identifiant": "bench", "defi": nonce,
                                  "pin_preuve_hex": preuve})["token"])
PY
)
wrk -t2 -c16 -d"$DUREE" --latency -H "Authorization: Bearer $JETON" -H "Connection: close" \
  "$URL/api/wifi/snapshot" > "$TMP/snapshot.txt" 2>&1
echo "lan : GET /api/wifi/snapshot (16 connexions, sans compression) : $(awk '/Requests\/sec/ {print $2}' "$TMP/snapshot.txt") req/s, p99 $(awk '$1 == "99%" {print $2}' "$TMP/snapshot.txt") (cible <= 20 ms)"
# A phone's browser asks for gzip: the answer is the compressed copy kept
# for the revision.
wrk -t2 -c16 -d"$DUREE" --latency -H "Authorization: Bearer $JETON" -H "Connection: close" \
  -H "Accept-Encoding: gzip, deflate" "$URL/api/wifi/snapshot" > "$TMP/snapshot-gzip.txt" 2>&1
OCTETS_GZIP=$(curl -s -H "Authorization: Bearer $JETON" -H "Accept-Encoding: gzip" "$URL/api/wifi/snapshot" | wc -c)
echo "lan : GET /api/wifi/snapshot (16 connexions, gzip comme un téléphone, $OCTETS_GZIP octets) : $(awk '/Requests\/sec/ {print $2}' "$TMP/snapshot-gzip.txt") req/s, p99 $(awk '$1 == "99%" {print $2}' "$TMP/snapshot-gzip.txt") (cible <= 20 ms)"
# The same bytes from nginx show what this machine's loopback allows.
curl -s -H "Authorization: Bearer $JETON" "$URL/api/wifi/snapshot" > "$NGINX_RACINE/api/wifi/snapshot"
wrk -t2 -c16 -d"$DUREE" --latency -H "Connection: close" \
  "http://127.0.0.1:$NGINX_PORT/api/wifi/snapshot" > "$TMP/snapshot-nginx.txt" 2>&1
grep -q Non-2xx "$TMP/snapshot.txt" "$TMP/snapshot-gzip.txt" "$TMP/snapshot-nginx.txt" && echo "lan : (réponses en échec pendant le banc snapshot)"
echo "lan :   référence nginx, mêmes octets : $(awk '/Requests\/sec/ {print $2}' "$TMP/snapshot-nginx.txt") req/s, p99 $(awk '$1 == "99%" {print $2}' "$TMP/snapshot-nginx.txt")"
echo "lan : mémoire pendant le banc snapshot : pic $(memoire VmHWM) (cible <= 100 Mo), RSS après $(memoire VmRSS)"
wrk -t2 -c16 -d"$DUREE" -H "Authorization: Bearer $JETON" -H "Connection: close" \
  "$URL/api/wifi/snapshot" > /dev/null 2>&1
echo "lan : RSS après une seconde passe identique : $(memoire VmRSS) (stable = pas de fuite par connexion)"

cat > "$TMP/mutations.lua" <<LUA
-- Upserts with an op_uuid unique across threads and requests.
local fils = {}
local numero = 0
function setup(fil)
  numero = numero + 1
  fil:set("prefixe", "t" .. numero)
  table.insert(fils, fil)
end
function init()
  compteur = 0
  acceptees = 0
end
function request()
  compteur = compteur + 1
  local op = prefixe .. "-" .. compteur
  local corps = '{"op_uuid":"' .. op .. '","type":"upsert","table":"joueurs","record":{"id":"' ..
    op .. '","nom":"Nouveau joueur","statut":"actif"}}'
  return wrk.format("POST", "/api/wifi/mutate",
    {["Authorization"] = "Bearer $JETON", ["Content-Type"] = "application/json",
     ["Connection"] = CONNEXION}, corps)
end
function response(statut, entetes, corps)
  if statut == 200 then acceptees = acceptees + 1 end
end
function done(resume, latence, requetes)
  local total = 0
  for _, fil in ipairs(fils) do total = total + fil:get("acceptees") end
  io.write(string.format("ACCEPTEES %d %f\n", total, resume.duration / 1e6))
end
LUA
mutations() { # threads connections Connection-header label
  sed "s/CONNEXION}/\"$3\"}/" "$TMP/mutations.lua" > "$TMP/mutations-$3.lua"
  wrk -t"$1" -c"$2" -d"$DUREE" -s "$TMP/mutations-$3.lua" "$URL" > "$TMP/mutations.txt" 2>&1
  read -r _ ACCEPTEES SECONDES < <(grep ACCEPTEES "$TMP/mutations.txt")
  echo "lan : POST /api/wifi/mutate ($4, chaque réponse après l'écriture durable sur disque, journal ou fichier d'état) : $(python3 -c "print(round(${ACCEPTEES:-0}/${SECONDES:-1}))") mutations acceptées/s"
}
# Several clients share one flush (group commit): the real case of a club's
# phones, and what the 1,000/s target is about.
mutations 2 16 close "16 connexions, Connection: close"
mutations 2 16 keep-alive "16 connexions gardées"
echo "lan :   (cible >= 1000/s avec 16 clients)"
# One client waits for each flush before sending the next: this measures
# the disk's flush latency, not the server.
mutations 1 1 keep-alive "1 client en séquence"
echo "lan : fichier d'état : $(stat -c %s "$TMP/donnees/KALVOR/com.kalvor.bench/wifi_state.json" 2>/dev/null || echo '?') octets, journal $(stat -c %s "$TMP/donnees/KALVOR/com.kalvor.bench/wifi_state.journal" 2>/dev/null || echo '0') octets ; RSS final $(memoire VmRSS)"

RSS_AVANT_ABUS=$(awk '$1 == "VmRSS:" {print $2}' "/proc/$PID_SERVEUR/status")
# Abuse: 1,000 idle connections and 300 that drip one byte a second for
# 5 seconds, while a normal client reads /api/wifi/info; then everything
# closes and the server's memory must come back near where it started.
python3 - "$PORT" <<'PY'
import socket, sys, time, http.client
port = int(sys.argv[1])
oisifs = [socket.create_connection(("127.0.0.1", port)) for _ in range(1000)]
goutteurs = [socket.create_connection(("127.0.0.1", port)) for _ in range(300)]
pire = 0.0
for seconde in range(5):
    for g in goutteurs:
        g.send(b"G")
    debut = time.monotonic()
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request("GET", "/api/wifi/info")
    statut = c.getresponse().status
    pire = max(pire, time.monotonic() - debut)
    c.close()
    if statut != 200:
        print(f"lan : abus : réponse {statut}")
    time.sleep(1)
for s in oisifs + goutteurs:
    s.close()
print(f"lan : abus (1000 oisives + 300 au goutte-à-goutte) : pire GET /api/wifi/info {pire * 1000:.1f} ms (cible <= 200 ms)")
PY
sleep 2
RSS_FIN=$(awk '$1 == "VmRSS:" {print $2}' "/proc/$PID_SERVEUR/status")
echo "lan : RSS au départ ${RSS_DEPART} kB, avant l'abus ${RSS_AVANT_ABUS} kB, après ${RSS_FIN} kB (cible : à 5 Mo près), fils $(ls /proc/$PID_SERVEUR/task | wc -l), descripteurs $(ls /proc/$PID_SERVEUR/fd | wc -l)"
