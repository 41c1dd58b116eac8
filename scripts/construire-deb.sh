#!/usr/bin/env bash
# Builds the Debian package of the Linux program from a host build folder:
# the program and its window module in /usr/lib/kalvor (the program loads
# the module from its own folder), /usr/bin/kalvor linked to it, the menu
# entry, the icons of every size the desktop asks for (drawn from the
# product's SVG logo), the AppStream description, and the documents Debian
# asks of every package. The carried web files are inside the program.
# Usage: scripts/construire-deb.sh [build folder] [output folder]
# Prints the package's path on its last line.
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath "${1:-$RACINE/build}")
SORTIE=$(realpath -m "${2:-$BUILD}")
PAQUET=kalvor
# The identifier and the version are the deployment file's, as the
# program's and the page's.
lireApplication() {
  node -e 'const a = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).application ?? {};
process.stdout.write(String(a[process.argv[2]] ?? ""));' "$RACINE/deploiement.json" "$1"
}
IDENTIFIANT=$(lireApplication identifiant)
LOGO="$RACINE/web/public/favicon.svg"
TAILLES_ICONES=(16 22 24 32 48 64 128 256 512)

echec() { echo "ÉCHEC : $*" >&2; exit 1; }
[ -x "$BUILD/kalvor" ] || echec "$BUILD/kalvor absent (make hote)"
[ -f "$BUILD/libkalvor_fenetre.so" ] || echec "$BUILD/libkalvor_fenetre.so absent (make hote)"
for outil in dpkg-deb dpkg-shlibdeps rsvg-convert; do
  command -v "$outil" >/dev/null || echec "$outil manquant"
done
VERSION=$(lireApplication version)
[[ "$VERSION" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || echec "application.version introuvable dans deploiement.json"
[[ "$IDENTIFIANT" =~ ^[a-z0-9]+(\.[a-z0-9]+)+$ ]] || echec "application.identifiant introuvable dans deploiement.json"
ARCHITECTURE=$(dpkg --print-architecture)
# The package's dates follow the last commit, so that two builds of the same
# sources give the same package.
DATE_SOURCE=$(git -C "$RACINE" log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH=$DATE_SOURCE

TRAVAIL=$(mktemp -d /tmp/kalvor-deb.XXXXXX)
trap 'rm -rf "$TRAVAIL"' EXIT
ARBRE="$TRAVAIL/$PAQUET"
PRIVE="$ARBRE/usr/lib/$PAQUET"
DOC="$ARBRE/usr/share/doc/$PAQUET"
mkdir -p "$PRIVE" "$ARBRE/usr/bin" "$ARBRE/usr/share/applications" \
  "$ARBRE/usr/share/metainfo" "$DOC" "$ARBRE/usr/share/man/man1" \
  "$ARBRE/DEBIAN"

# The debug information stays in the build folder; the package ships the
# stripped program.
install -m 0755 "$BUILD/kalvor" "$PRIVE/kalvor"
install -m 0644 "$BUILD/libkalvor_fenetre.so" "$PRIVE/libkalvor_fenetre.so"
strip --strip-unneeded --remove-section=.comment --remove-section=.note \
  "$PRIVE/kalvor" "$PRIVE/libkalvor_fenetre.so"
ln -s "../lib/$PAQUET/kalvor" "$ARBRE/usr/bin/kalvor"

for taille in "${TAILLES_ICONES[@]}"; do
  dossier="$ARBRE/usr/share/icons/hicolor/${taille}x${taille}/apps"
  mkdir -p "$dossier"
  rsvg-convert -w "$taille" -h "$taille" -o "$dossier/$IDENTIFIANT.png" "$LOGO"
done
mkdir -p "$ARBRE/usr/share/icons/hicolor/scalable/apps"
install -m 0644 "$LOGO" "$ARBRE/usr/share/icons/hicolor/scalable/apps/$IDENTIFIANT.svg"

cat >"$ARBRE/usr/share/applications/$IDENTIFIANT.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=KALVOR Quorvane
GenericName=Gestion d'équipe de football
Comment=Effectif, matchs, entraînements, matériel et caisse du club, sans connexion Internet
Exec=kalvor
Icon=$IDENTIFIANT
Terminal=false
Categories=Office;
Keywords=football;équipe;club;joueurs;matchs;entraînement;cotisations;
StartupNotify=true
StartupWMClass=kalvor
EOF

DATE_VERSION=$(date -u -d "@$DATE_SOURCE" +%Y-%m-%d)
ANNEE=${DATE_VERSION%%-*}
cat >"$ARBRE/usr/share/metainfo/$IDENTIFIANT.metainfo.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<component type="desktop-application">
  <id>$IDENTIFIANT</id>
  <metadata_license>CC0-1.0</metadata_license>
  <project_license>LicenseRef-proprietary</project_license>
  <name>KALVOR Quorvane</name>
  <summary>Gestion d'une équipe de football de quartier, hors ligne</summary>
  <description>
    <p>
      KALVOR Quorvane accompagne le capitaine ou l'entraîneur d'une équipe de
      quartier : fiches des joueurs et postes, calendrier et résultats des
      matchs et tournois, présences aux entraînements, maillots, ballons et
      trousse de soins, cotisations, parrains et caisse du club.
    </p>
    <p>
      Il imprime des documents A4 officiels en PDF, exporte en CSV, fait des
      sauvegardes chiffrées et partage les données avec les téléphones des
      coéquipiers sur le Wi-Fi local, sans aucun service en ligne.
    </p>
  </description>
  <launchable type="desktop-id">$IDENTIFIANT.desktop</launchable>
  <icon type="stock">$IDENTIFIANT</icon>
  <url type="homepage">https://www.kalvor.cg/</url>
  <developer_name>KALVOR</developer_name>
  <categories>
    <category>Office</category>
  </categories>
  <provides>
    <binary>kalvor</binary>
  </provides>
  <content_rating type="oars-1.1"/>
  <releases>
    <release version="$VERSION" date="$DATE_VERSION"/>
  </releases>
</component>
EOF

cat >"$DOC/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: KALVOR Quorvane
Upstream-Contact: KALVOR <https://www.kalvor.cg/>

Files: *
Copyright: $ANNEE KALVOR
License: proprietary
 KALVOR Quorvane est distribué par KALVOR. Tous droits réservés.
EOF
{
  echo "$PAQUET ($VERSION) stable; urgency=medium"
  echo
  echo "  * Version $VERSION de KALVOR Quorvane."
  echo
  echo " -- KALVOR <paquets@kalvor.cg>  $(LC_ALL=C date -u -R -d "@$DATE_SOURCE")"
} | gzip -9n >"$DOC/changelog.gz"

cat <<EOF | gzip -9n >"$ARBRE/usr/share/man/man1/kalvor.1.gz"
.TH KALVOR 1 "$DATE_VERSION" "$VERSION" "KALVOR Quorvane"
.SH NOM
kalvor \- gestion hors ligne d'une équipe de football de quartier
.SH SYNOPSIS
.B kalvor
[\fB\-\-navigateur\fR] [\fB\-\-port\fR \fIN\fR]
.SH DESCRIPTION
Ouvre la fenêtre de KALVOR Quorvane. Sans affichage graphique, ou avec
\fB\-\-navigateur\fR, le programme sert l'application sur
http://127.0.0.1:47821/ et affiche le lien à ouvrir dans un navigateur.
.SH OPTIONS
.TP
.B \-\-navigateur
Sert l'application au navigateur au lieu d'ouvrir une fenêtre.
.TP
.BI \-\-port " N"
Port d'écoute du mode navigateur.
EOF

# Dependencies as the libraries the program and its module link against.
mkdir -p "$TRAVAIL/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$PAQUET" "$PAQUET" >"$TRAVAIL/debian/control"
DEPENDANCES=$(cd "$TRAVAIL" && dpkg-shlibdeps -O -e"$PAQUET/usr/lib/$PAQUET/kalvor" \
  -e"$PAQUET/usr/lib/$PAQUET/libkalvor_fenetre.so" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$DEPENDANCES" ] || echec "dépendances introuvables (dpkg-shlibdeps)"
rm -rf "$TRAVAIL/debian"

TAILLE_KIO=$(du -sk --exclude=DEBIAN "$ARBRE" | cut -f1)
cat >"$ARBRE/DEBIAN/control" <<EOF
Package: $PAQUET
Version: $VERSION
Architecture: $ARCHITECTURE
Maintainer: KALVOR <paquets@kalvor.cg>
Installed-Size: $TAILLE_KIO
Depends: $DEPENDANCES
Section: misc
Priority: optional
Homepage: https://www.kalvor.cg/
Description: gestion hors ligne d'une équipe de football de quartier
 KALVOR Quorvane tient les fiches des joueurs, les matchs et tournois, les
 présences aux entraînements, le matériel et la caisse du club. Il imprime
 des documents A4 en PDF et partage les données avec les téléphones des
 coéquipiers sur le Wi-Fi local, sans aucun service en ligne.
EOF
(cd "$ARBRE" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$ARBRE/DEBIAN/control" "$ARBRE/DEBIAN/md5sums"
find "$ARBRE" -type d -exec chmod 0755 {} +
find "$ARBRE/usr/share" -type f -exec chmod 0644 {} +
find "$ARBRE" -exec touch -h -d "@$DATE_SOURCE" {} +

mkdir -p "$SORTIE"
DEB="$SORTIE/${PAQUET}_${VERSION}_${ARCHITECTURE}.deb"
dpkg-deb --root-owner-group -Zxz --build "$ARBRE" "$DEB" >/dev/null
echo "$DEB"
