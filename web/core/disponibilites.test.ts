import 'fake-indexeddb/auto';
import Dexie from 'dexie';
import { beforeEach, describe, expect, it } from 'vitest';
import { baseEssai as db } from './base-essai.fixture';
import {
  appliquerEntreeBoite,
  BaseKalvor,
  cleDisponibilite,
  deposerLotRecu,
  importerPaquetDansBase,
  jugerReponse,
  lierCompteJoueur,
  lireBoiteReception,
  lireContenuPaquet,
  lireDisponibilites,
  lireJoueursLiens,
  lireJournal,
  lireVueDisponibilites,
  MESSAGES_DISPONIBILITE,
  restaurerSauvegarde,
  resumeEvenement,
  schemaBase,
  VERSION_SCHEMA,
  type Compte,
  type Disponibilite,
} from './index';

const MATCHS = 'matchs_tournois_foot';
const SEANCES = 'seances_entrainement_foot';
const AUJOURDHUI = 20270104;

function compte(id: string, identifiant: string, nom: string, actif = true): Compte {
  return {
    id,
    identifiant,
    nom_complet: nom,
    role: 'lecteur',
    sel_hex: '00',
    pin_hash_hex: '00',
    actif,
    cree_le: '2027-01-01T00:00:00.000Z',
  };
}

const KADI = compte('c-kadi', 'kadi', 'Kadi Mbemba');
const match = (statut: string, date: string) => ({ id: 'm1', statut, date_match: date });

/** A queued answer as the LAN server builds it from the session `compteId`/`identifiant`. */
function reponseRecue(
  o: {
    op?: string;
    table?: string;
    evenement?: string;
    compteId?: string;
    recordCompte?: string;
    utilisateur?: string;
    reponse?: string;
    le?: string;
    note?: string;
  } = {},
) {
  const table = o.table ?? MATCHS;
  const evenement = o.evenement ?? 'm1';
  const recordCompte = o.recordCompte ?? o.compteId ?? KADI.id;
  return {
    op_uuid: o.op ?? 'op-1',
    type: 'upsert',
    table: 'disponibilites',
    utilisateur: o.utilisateur ?? 'kadi',
    compte_id: o.compteId ?? KADI.id,
    record: {
      id: cleDisponibilite(table, evenement, recordCompte),
      evenement_table: table,
      evenement_id: evenement,
      compte_id: recordCompte,
      identifiant: 'kadi',
      nom_compte: 'Kadi Mbemba',
      reponse: o.reponse ?? 'present',
      note: o.note ?? '',
      repondu_le: o.le ?? '2027-01-04T10:00:00.000Z',
      version_enregistrement: 1,
    },
  };
}

describe('the rule of one answer', () => {
  const existante = {
    ...reponseRecue().record,
    op_uuid: 'op-0',
    repondu_le: '2027-01-04T11:00:00.000Z',
  } as Disponibilite;
  const cas: [
    string,
    ReturnType<typeof reponseRecue>,
    Partial<Parameters<typeof jugerReponse>[1]>,
    string,
  ][] = [
    ['a match still to play, today', reponseRecue(), {}, 'ecrite'],
    [
      'a planned session',
      reponseRecue({ table: SEANCES }),
      { evenement: { id: 'm1', statut: 'Programmée', date_seance: '10/01/2027' } },
      'ecrite',
    ],
    [
      'an event deleted',
      reponseRecue(),
      { evenement: undefined },
      MESSAGES_DISPONIBILITE.evenementIntrouvable,
    ],
    [
      'a match already played',
      reponseRecue(),
      { evenement: match('Victoire', '04/01/2027') },
      MESSAGES_DISPONIBILITE.evenementFerme,
    ],
    [
      'a match whose day has passed',
      reponseRecue(),
      { evenement: match('À disputer', '03/01/2027') },
      MESSAGES_DISPONIBILITE.evenementPasse,
    ],
    [
      'a record naming another account than the session',
      reponseRecue({ recordCompte: 'c-autre' }),
      {},
      MESSAGES_DISPONIBILITE.compteDifferent,
    ],
    [
      'a session of an account this store does not hold',
      reponseRecue(),
      { compte: undefined },
      MESSAGES_DISPONIBILITE.compteInconnu,
    ],
    [
      'a revoked account',
      reponseRecue(),
      { compte: compte('c-kadi', 'kadi', 'Kadi', false) },
      MESSAGES_DISPONIBILITE.compteInconnu,
    ],
    [
      'an unknown answer',
      reponseRecue({ reponse: 'peut-etre' }),
      {},
      MESSAGES_DISPONIBILITE.reponseInconnue,
    ],
    [
      'another table than matches and sessions',
      reponseRecue({ table: 'joueurs_quorvane' }),
      {},
      MESSAGES_DISPONIBILITE.tableInconnue,
    ],
    ['an answer older than the one held', reponseRecue(), { existante }, 'depassee'],
  ];
  it.each(cas)('%s', (_nom, m, contexte, attendu) => {
    const issue = jugerReponse(m, {
      compte: KADI,
      evenement: match('À disputer', '04/01/2027'),
      existante: undefined,
      aujourdhui: AUJOURDHUI,
      ...contexte,
    });
    expect(issue.statut === 'refusee' ? issue.motif : issue.statut).toBe(attendu);
  });

  it('counts the versions of an answer and keeps the note short', () => {
    const issue = jugerReponse(reponseRecue({ op: 'op-2', note: `  ${'x'.repeat(200)} ` }), {
      compte: KADI,
      evenement: match('À disputer', '05/01/2027'),
      existante: { ...existante, repondu_le: '2027-01-04T09:00:00.000Z' },
      aujourdhui: AUJOURDHUI,
    });
    expect(issue.statut).toBe('ecrite');
    if (issue.statut !== 'ecrite') return;
    expect(issue.disponibilite.version_enregistrement).toBe(2);
    expect(issue.disponibilite.note).toBe('x'.repeat(140));
    expect(issue.disponibilite.op_uuid).toBe('op-2');
  });
});

describe('answers in the store', () => {
  beforeEach(async () => {
    await Promise.all(db.tables.map((t) => t.clear()));
    const demain = new Date(Date.now() + 86400000);
    const date = `${String(demain.getDate()).padStart(2, '0')}/${String(demain.getMonth() + 1).padStart(2, '0')}/${demain.getFullYear()}`;
    await db.comptes.bulkPut([KADI, compte('c-awa', 'awa', 'Awa Okemba')]);
    await db.tableFiches(MATCHS).put({
      id: 'm1',
      op_uuid: 'op-m1',
      version_enregistrement: 1,
      cree_le: '',
      modifie_le: '',
      est_exemple: false,
      est_formation: false,
      statut: 'À disputer',
      date_match: date,
    });
  });

  async function toutAppliquer(): Promise<string[]> {
    const issues: string[] = [];
    for (const e of (await lireBoiteReception()).entrees) {
      issues.push((await appliquerEntreeBoite(e)).statut);
    }
    return issues;
  }

  it('keeps the last of two changes, journals each, refuses a forged account with its reason', async () => {
    await deposerLotRecu({
      mutations: [
        reponseRecue({ op: 'op-1', reponse: 'present', le: '2027-01-04T10:00:00.000Z' }),
        reponseRecue({ op: 'op-2', reponse: 'absent', le: '2027-01-04T10:00:01.000Z' }),
        // Awa's session, whose phone claims to answer for Kadi.
        reponseRecue({ op: 'op-3', utilisateur: 'awa', compteId: 'c-awa', recordCompte: KADI.id }),
        reponseRecue({ op: 'op-4', evenement: 'm-supprime' }),
      ],
    });
    expect(await toutAppliquer()).toEqual(['appliquee', 'appliquee', 'refusee', 'refusee']);
    const stockees = await lireDisponibilites();
    expect(stockees.map((d) => [d.compte_id, d.reponse, d.version_enregistrement])).toEqual([
      [KADI.id, 'absent', 2],
    ]);
    const journal = await lireJournal();
    expect(journal.filter((e) => e.action === 'DISPONIBILITE_REPONSE')).toHaveLength(2);
    expect(
      journal.filter((e) => e.action === 'MUTATION_WIFI_REFUSEE').map((e) => e.details),
    ).toEqual([
      `op=op-3;motif=${MESSAGES_DISPONIBILITE.compteDifferent}`,
      `op=op-4;motif=${MESSAGES_DISPONIBILITE.evenementIntrouvable}`,
    ]);
  });

  it("names an answer by the linked player's sheet, else by the account", async () => {
    await deposerLotRecu({ mutations: [reponseRecue({ note: 'en retard' })] });
    await toutAppliquer();
    const nom = async () => resumeEvenement(await lireVueDisponibilites(), MATCHS, 'm1').present;
    expect(await nom()).toEqual([{ nom: 'Kadi Mbemba', note: 'en retard', compte_id: KADI.id }]);
    await db
      .tableFiches('joueurs_quorvane')
      .put({ id: 'j-kadi', nom_surnom: 'Kadi « La Flèche »' } as never);
    await lierCompteJoueur(KADI.id, 'j-kadi', 'proprietaire');
    expect((await nom())[0].nom).toBe('Kadi « La Flèche »');
    // The player's sheet deleted: the account's name again, nothing lost.
    await db.tableFiches('joueurs_quorvane').delete('j-kadi');
    expect((await nom())[0].nom).toBe('Kadi Mbemba');
  });

  it('reads the roster for the links whole, or only the players a change named', async () => {
    const joueurs = db.tableFiches('joueurs_quorvane');
    await joueurs.bulkPut([
      { id: 'j1', nom_surnom: 'Awa' },
      { id: 'j2', nom_surnom: 'Ben' },
      { id: 'j3', nom_surnom: 'Essai', est_formation: true },
    ] as never);
    expect([...(await lireJoueursLiens(undefined, db)).keys()]).toEqual(['j1', 'j2']);
    await joueurs.delete('j2');
    await joueurs.put({ id: 'j1', nom_surnom: 'Awa « Flèche »' } as never);
    const lus = await lireJoueursLiens(['j1', 'j2', 'j3'], db);
    expect([...lus.entries()].map(([id, f]) => [id, f?.nom_surnom ?? null])).toEqual([
      ['j1', 'Awa « Flèche »'],
      ['j2', null],
      ['j3', null],
    ]);
  });

  it('travels in a restore and a package, the later answer winning a merge', async () => {
    await deposerLotRecu({ mutations: [reponseRecue({ reponse: 'incertain' })] });
    await toutAppliquer();
    const [sauvee] = await lireDisponibilites();
    const paquet = await lireContenuPaquet();
    expect(paquet.disponibilites).toEqual([sauvee]);

    await db.disponibilites.clear();
    await restaurerSauvegarde({ disponibilites: [sauvee, { id: 'abime' }] }, 'proprietaire');
    expect(await lireDisponibilites()).toEqual([sauvee]);

    const plusTard = { ...sauvee, reponse: 'present', repondu_le: '2027-01-05T08:00:00.000Z' };
    const plusTot = { ...sauvee, reponse: 'absent', repondu_le: '2027-01-01T08:00:00.000Z' };
    const fusion = () => ({ ajoutes: [], remplaces: [], conflits: [] });
    await importerPaquetDansBase(
      { tables: {}, tombstones: [], disponibilites: [plusTot] },
      fusion,
      'p',
    );
    expect((await lireDisponibilites())[0].reponse).toBe('incertain');
    await importerPaquetDansBase(
      { tables: {}, tombstones: [], disponibilites: [plusTard] },
      fusion,
      'p',
    );
    expect((await lireDisponibilites())[0].reponse).toBe('present');
  });
});

it('opens a version 6 store with every record kept and an empty answers table', async () => {
  const nom = 'kalvor-montee-v6';
  const ancienne = new Dexie(nom);
  ancienne.version(6).stores(schemaBase(6));
  const fiche = { id: 'm1', op_uuid: 'op-1', version_enregistrement: 4, statut: 'À disputer' };
  await ancienne.table(MATCHS).put(fiche);
  await ancienne.table('meta').put({ cle: 'x', valeur: 1 });
  ancienne.close();
  const base = new BaseKalvor(nom);
  await base.open();
  expect(base.verno).toBe(VERSION_SCHEMA);
  expect(await base.tableFiches(MATCHS).get('m1')).toMatchObject(fiche);
  expect(await base.meta.get('x')).toEqual({ cle: 'x', valeur: 1 });
  expect(await lireDisponibilites(base)).toEqual([]);
  base.close();
});
