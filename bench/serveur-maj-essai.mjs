// A loopback HTTPS server for the update benchmark and tests: serves the
// files of a folder with their length, on 127.0.0.1 only. Prints
// "PORT=<n>" once listening. Usage: node serveur-maj-essai.mjs <dossier>
// <certificat.pem> <cle.key> [port]
import { createReadStream, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:https';
import { basename, join } from 'node:path';

const [dossier, certificat, cle, port = '0'] = process.argv.slice(2);
const serveur = createServer(
  { cert: readFileSync(certificat), key: readFileSync(cle) },
  (requete, reponse) => {
    // Only a bare name inside the folder: the path never climbs out.
    const nom = basename(decodeURIComponent(new URL(requete.url, 'https://x').pathname));
    const chemin = join(dossier, nom);
    let taille;
    try {
      taille = statSync(chemin).size;
    } catch {
      reponse.writeHead(404).end('absent');
      return;
    }
    reponse.writeHead(200, {
      'Content-Length': taille,
      'Content-Type': 'application/octet-stream',
    });
    createReadStream(chemin).pipe(reponse);
  },
);
serveur.listen(Number(port), '127.0.0.1', () => {
  console.log(`PORT=${serveur.address().port}`);
});
process.on('SIGTERM', () => serveur.close(() => process.exit(0)));
