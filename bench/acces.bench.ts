// Guessing and sign-in against the real host's LAN server on loopback.
// 1. Wrong invitation codes the server looks at per second while 16
//    connections guess as fast as they can, from one device and from 16
//    (the addresses 127.0.0.x), with the real clock (target <= 1 per second;
//    the rest are answered 429 without a look).
// 2. A phone's sign-in with the challenge (salt, PBKDF2 at 600 000
//    iterations on the fallback path a plain-http page takes, challenge,
//    two HMACs, sign-in) as a ratio to the sign-in before it (salt, PBKDF2,
//    one request carrying the hash, which the server now answers at once
//    with its refusal, so the request still costs a round trip), same run
//    (target <= 1.1). The host-side cost alone is printed beside it.
// Prints figures; asserts nothing on time.
import { request } from 'node:http';
import { it } from 'vitest';
import { demarrerHote, portLibre } from '../e2e/harness';
import {
  deriverEmpreinte,
  fournisseurSecours,
  hmacSha256Hex,
  ITERATIONS_PBKDF2,
} from '../web/security/crypto';

const DUREE_DEVINETTE_MS = 20000;
const CONNEXIONS = 16;
const CONNEXIONS_MESUREES = 5;
const SEL = '00112233445566778899aabbccddeeff';
const PIN = '135790';

interface Reponse {
  statut: number;
  corps: Record<string, unknown>;
}

function appeler(
  port: number,
  chemin: string,
  corps: unknown,
  options: { source?: string; jeton?: string; methode?: string } = {},
): Promise<Reponse> {
  const texte = corps === undefined ? '' : JSON.stringify(corps);
  return new Promise((ok, ko) => {
    const r = request(
      {
        host: '127.0.0.1',
        port,
        path: chemin,
        method: options.methode ?? 'POST',
        localAddress: options.source,
        agent: false,
        headers: {
          'Content-Type': 'application/json',
          'Content-Length': Buffer.byteLength(texte),
          ...(options.jeton ? { Authorization: `Bearer ${options.jeton}` } : {}),
        },
      },
      (reponse) => {
        let recu = '';
        reponse.setEncoding('utf8');
        reponse.on('data', (m: string) => (recu += m));
        reponse.on('end', () => {
          let json: Record<string, unknown> = {};
          try {
            json = JSON.parse(recu) as Record<string, unknown>;
          } catch {
            // left empty: the figure counts statuses
          }
          ok({ statut: reponse.statusCode ?? 0, corps: json });
        });
      },
    );
    r.on('error', ko);
    r.end(texte);
  });
}

async function devinettes(port: number, source: (i: number) => string) {
  const fin = Date.now() + DUREE_DEVINETTE_MS;
  const debut = Date.now();
  const compte = { regardes: 0, refuses: 0, autres: 0 };
  await Promise.all(
    Array.from({ length: CONNEXIONS }, async (_, i) => {
      for (let n = 0; Date.now() < fin; n++) {
        const code = String(100000 + ((i * 50000 + n) % 900000));
        const r = await appeler(port, '/api/wifi/rejoindre', { code }, { source: source(i) });
        if (r.statut === 404) compte.regardes++;
        else if (r.statut === 429) compte.refuses++;
        else compte.autres++;
      }
    }),
  );
  return { ...compte, secondes: (Date.now() - debut) / 1000 };
}

it('devinettes et connexion par défi', async () => {
  const empreinte = await deriverEmpreinte(PIN, SEL, ITERATIONS_PBKDF2, fournisseurSecours);
  const snapshot = {
    app_nom: 'KALVOR Quorvane',
    app_version: '2.1.0',
    identifiant_paquet: 'com.kalvor.banc',
    structure: { nomOrganisme: 'FC Banc' },
    comptes: [
      {
        id: 'c1',
        identifiant: 'banc',
        nom_complet: 'Banc',
        role: 'operateur',
        actif: true,
        premier_acces: false,
        sel_hex: SEL,
        pin_hash_hex: empreinte,
        mot_de_passe_hash_hex: '',
      },
    ],
    invitations: [
      {
        code: '999999',
        collaborateur_id: 'c1',
        identifiant: 'banc',
        statut: 'active',
        expire_le_ms: Date.now() + 900000,
      },
    ],
    tables_modules: ['joueurs'],
    tables: { joueurs: [] },
    tombstones: [],
  };
  const hote = await demarrerHote();
  try {
    const demarrage = await appeler(
      hote.port,
      '/__hote/commande',
      {
        commande: 'demarrer_serveur_wifi',
        arguments: { port: await portLibre(), snapshotJson: JSON.stringify(snapshot) },
      },
      { jeton: hote.jeton },
    );
    const statut = JSON.parse(String(demarrage.corps.resultat)) as { port: number };
    const port = statut.port;

    const seul = await devinettes(port, () => '127.0.0.1');
    const plusieurs = await devinettes(port, (i) => `127.0.0.${i + 2}`);
    for (const [nom, r] of [
      ['un appareil', seul],
      ['16 appareils', plusieurs],
    ] as const) {
      console.log(
        `accès : codes d'invitation faux examinés, ${CONNEXIONS} connexions, ${nom} : ` +
          `${(r.regardes / r.secondes).toFixed(2)} par seconde (${r.regardes} en ` +
          `${r.secondes.toFixed(1)} s, ${r.refuses} refusés 429, ${r.autres} autres ; cible <= 1)`,
      );
    }

    const phone = async (avecDefi: boolean) => {
      const t0 = performance.now();
      await appeler(port, '/api/wifi/salt?identifiant=banc', undefined, {
        methode: 'GET',
        source: '127.0.1.1',
      });
      const pinHash = await deriverEmpreinte(PIN, SEL, ITERATIONS_PBKDF2, fournisseurSecours);
      const t1 = performance.now();
      let reponse: Reponse;
      if (avecDefi) {
        const defi = await appeler(
          port,
          '/api/wifi/defi',
          { identifiant: 'banc' },
          { source: '127.0.1.1' },
        );
        const nonce = String(defi.corps.nonce);
        reponse = await appeler(
          port,
          '/api/wifi/login',
          {
            identifiant: 'banc',
            defi: nonce,
            pin_preuve_hex: await hmacSha256Hex(pinHash, nonce, fournisseurSecours),
            mot_de_passe_preuve_hex: '',
          },
          { source: '127.0.1.1' },
        );
        if (reponse.statut !== 200) throw new Error(JSON.stringify(reponse.corps));
      } else {
        reponse = await appeler(
          port,
          '/api/wifi/login',
          { identifiant: 'banc', pin_hash_hex: pinHash },
          { source: '127.0.1.1' },
        );
      }
      const t2 = performance.now();
      return { total: t2 - t0, echanges: t2 - t1 };
    };
    const avec: { total: number; echanges: number }[] = [];
    const sans: { total: number; echanges: number }[] = [];
    await phone(true); // warms the WebAssembly module and the connection paths
    for (let i = 0; i < CONNEXIONS_MESUREES; i++) {
      sans.push(await phone(false));
      avec.push(await phone(true));
    }
    const mediane = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
    const total = (l: typeof avec) => mediane(l.map((x) => x.total));
    const echanges = (l: typeof avec) => mediane(l.map((x) => x.echanges));
    console.log(
      `accès : connexion d'un téléphone avec défi : ${total(avec).toFixed(0)} ms contre ` +
        `${total(sans).toFixed(0)} ms avant, rapport ${(total(avec) / total(sans)).toFixed(3)} ` +
        `(cible <= 1.1)`,
    );
    console.log(
      `accès : part réseau et hôte seule : ${echanges(avec).toFixed(2)} ms contre ` +
        `${echanges(sans).toFixed(2)} ms (deux échanges au lieu d'un)`,
    );
  } finally {
    await hote.arreter();
  }
});
