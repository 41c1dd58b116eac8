import { Blob as NodeBlob } from 'node:buffer';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  adresseWhatsApp,
  enregistrerFichierLocal,
  imprimerPdf,
  lireEtatServeurWifi,
  lireManifesteMaj,
  demarrerServeurWifi,
  nomDossierApplication,
  octetsVersBase64,
  ouvrirWhatsApp,
  partagerFichier,
  plateformeHote,
  rendrePagesPdf,
  telechargerEtInstallerMaj,
  tirerMutationsWifi,
  texteVersBase64,
} from '.';

type Fen = Record<string, unknown>;
const fen = window as unknown as Fen;

beforeEach(() => {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(
    'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36',
  );
});

afterEach(() => {
  delete fen.__KALVOR_HOTE__;
  delete fen.Capacitor;
  vi.restoreAllMocks();
});

function bureau(reponses: Record<string, unknown | Error>) {
  const invoke = vi.fn((commande: string) => {
    const r = reponses[commande];
    return r instanceof Error ? Promise.reject(r.message) : Promise.resolve(r);
  });
  fen.__KALVOR_HOTE__ = { invoke };
  return invoke;
}

function mobile(plugin: Record<string, unknown>, natif = true) {
  fen.Capacitor = { isNativePlatform: () => natif, Plugins: { KalvorNative: plugin } };
}

describe('détection', () => {
  it('prefers the mobile host, then the desktop host, else the browser', () => {
    expect(plateformeHote()).toBe('web');
    bureau({});
    expect(plateformeHote()).toBe('windows');
    mobile({});
    expect(plateformeHote()).toBe('android');
    mobile({}, false);
    expect(plateformeHote()).toBe('windows');
  });
});

describe('encodage', () => {
  it('encodes every length and byte value like Node, padding included', () => {
    for (const longueur of [0, 1, 2, 3, 4, 5, 100_000]) {
      const octets = new Uint8Array(longueur).map((_, i) => (i * 7) % 256);
      expect(octetsVersBase64(octets)).toBe(Buffer.from(octets).toString('base64'));
    }
    expect(texteVersBase64('Équipe ⚽')).toBe(Buffer.from('Équipe ⚽').toString('base64'));
  });

  it.each([
    ['KALVOR Quorvane', 'KALVOR Quorvane'],
    ['Équipe été', 'Equipe ete'],
    ['éè*/?', 'ee'],
    ['*/?:', 'KALVOR'],
  ])('folder name of %j is %j', (nom, attendu) => {
    expect(nomDossierApplication(nom)).toBe(attendu);
  });
});

describe('enregistrement de fichier', () => {
  it('downloads in a plain browser', async () => {
    URL.createObjectURL = vi.fn(() => 'blob:x');
    URL.revokeObjectURL = vi.fn();
    const clic = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    const r = await enregistrerFichierLocal('rapport.pdf', 'application/pdf', 'JVBERi0=');
    expect(r).toEqual({
      ok: true,
      chemin: 'rapport.pdf',
      message: 'Fichier « rapport.pdf » téléchargé.',
    });
    expect(clic).toHaveBeenCalledOnce();
  });

  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'Windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36', 'Linux'],
  ])(
    'reports a desktop failure on %s naming its system, without a download',
    async (agent, systeme) => {
      vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
      bureau({ enregistrer_fichier_local: new Error('Caractère base64 invalide') });
      const clic = vi.spyOn(HTMLAnchorElement.prototype, 'click');
      const r = await enregistrerFichierLocal('a.pdf', 'application/pdf', '!!');
      expect(r).toEqual({
        ok: false,
        message: `Échec d'enregistrement ${systeme} : Caractère base64 invalide`,
      });
      expect(clic).not.toHaveBeenCalled();
    },
  );

  it('passes the desktop arguments, opens the saved file and returns the path', async () => {
    const chemin = '/home/x/Documents/KALVOR Quorvane/a.csv';
    const invoke = bureau({ enregistrer_fichier_local: chemin, ouvrir_fichier_local: null });
    const r = await enregistrerFichierLocal('a.csv', 'text/csv', 'YQ==', true);
    expect(invoke).toHaveBeenCalledWith('enregistrer_fichier_local', {
      dossierApp: 'KALVOR Quorvane',
      nomFichier: 'a.csv',
      contenuBase64: 'YQ==',
      ouvrirApres: false,
    });
    expect(invoke).toHaveBeenCalledWith('ouvrir_fichier_local', { chemin });
    expect(r).toEqual({ ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` });
  });

  it('says the file is saved and where, when nothing on the computer can open it', async () => {
    const chemin = '/home/x/Documents/KALVOR Quorvane/liste.pdf';
    bureau({
      enregistrer_fichier_local: chemin,
      ouvrir_fichier_local: new Error(
        "Aucun programme de cet ordinateur n'a pu ouvrir ce fichier.",
      ),
    });
    const r = await enregistrerFichierLocal('liste.pdf', 'application/pdf', 'YQ==', true);
    expect(r).toEqual({
      ok: true,
      chemin,
      message:
        "Fichier enregistré dans : /home/x/Documents/KALVOR Quorvane/liste.pdf. Aucun programme de cet ordinateur n'a pu l'ouvrir : ouvrez-le depuis le dossier /home/x/Documents/KALVOR Quorvane.",
    });
  });

  // A download kept as a Blob reaches the browser's download as that Blob,
  // and a host that needs Base64 gets its bytes as Base64.
  it('saves a Blob: as it is in the browser, as Base64 on the desktop host', async () => {
    const fichier = new NodeBlob([Uint8Array.of(0x21, 0x3c, 0x61, 0xff)]) as unknown as Blob;
    const donnes: Blob[] = [];
    URL.createObjectURL = vi.fn((b: Blob) => (donnes.push(b), 'blob:x'));
    URL.revokeObjectURL = vi.fn();
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    expect((await enregistrerFichierLocal('a.deb', '', fichier)).ok).toBe(true);
    expect(donnes).toEqual([fichier]);

    const invoke = bureau({ enregistrer_fichier_local: '/d/a.deb' });
    expect((await enregistrerFichierLocal('a.deb', '', fichier, true)).ok).toBe(true);
    expect(invoke).toHaveBeenCalledWith(
      'enregistrer_fichier_local',
      expect.objectContaining({ contenuBase64: 'ITxh/w==' }),
    );
  });

  it('shares on the mobile host and saves elsewhere', async () => {
    const shareFile = vi.fn(() => Promise.resolve({}));
    mobile({ shareFile });
    expect(await partagerFichier('a.pdf', 'application/pdf', 'YQ==')).toEqual({
      ok: true,
      message: 'Fenêtre de partage Android ouverte.',
    });
    expect(shareFile).toHaveBeenCalledWith(
      expect.objectContaining({ title: 'a.pdf', folder: 'KALVOR Quorvane' }),
    );
    delete fen.Capacitor;
    bureau({ enregistrer_fichier_local: 'C:/d/a.pdf' });
    expect((await partagerFichier('a.pdf', 'application/pdf', 'YQ==')).message).toBe(
      'Fichier prêt à partager : C:/d/a.pdf',
    );
  });
});

describe('WhatsApp', () => {
  it('keeps only the digits of the number, and goes on to a browser window when the host opener fails', async () => {
    expect(adresseWhatsApp('Salut & à+', '+242 06 123 45 67')).toBe(
      'https://wa.me/242061234567?text=Salut%20%26%20%C3%A0%2B',
    );
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const fenetre = { opener: window } as unknown as Window;
    const ouvrir = vi.spyOn(window, 'open').mockImplementation(() => fenetre);
    bureau({ ouvrir_url_externe: new Error('xdg-open: no method available\nopening "https://…"') });
    const r = await ouvrirWhatsApp('Bonjour', '+242 06');
    expect(ouvrir).toHaveBeenCalledWith('https://wa.me/24206?text=Bonjour', '_blank');
    expect(fenetre.opener).toBeNull();
    expect(r).toEqual({
      ok: true,
      url: 'https://wa.me/24206?text=Bonjour',
      message: "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.",
    });
  });

  it('says in French, without the opener’s own output, that nothing could open the link', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(window, 'open').mockImplementation(() => null);
    bureau({ ouvrir_url_externe: new Error('xdg-open: no method available') });
    const r = await ouvrirWhatsApp('Bonjour', '+242 06');
    expect(r).toEqual({
      ok: false,
      url: 'https://wa.me/24206?text=Bonjour',
      message:
        "WhatsApp n'a pas pu s'ouvrir : ni WhatsApp ni un navigateur n'a accepté le lien sur cet ordinateur.",
    });
  });
});

describe('partage Wi-Fi et rendu PDF', () => {
  it('gives the default status in a browser, with the page origin when starting', async () => {
    expect(await lireEtatServeurWifi()).toEqual({
      actif: false,
      ip: '127.0.0.1',
      port: 47820,
      url_base: '',
      sessions: [],
      revision: 0,
    });
    expect((await demarrerServeurWifi('{}')).url_base).toBe(window.location.origin);
  });

  it('parses the JSON texts of the desktop host and survives a failing status', async () => {
    bureau({
      tirer_mutations_wifi: '{"mutations":[{"a":1}],"sessions":[],"revision":4}',
      etat_serveur_wifi: new Error('x'),
    });
    expect(await tirerMutationsWifi()).toMatchObject({ mutations: [{ a: 1 }], revision: 4 });
    expect((await lireEtatServeurWifi()).actif).toBe(false);
  });

  it('lets a failing start reach the caller', async () => {
    bureau({ demarrer_serveur_wifi: new Error('Port occupé') });
    await expect(demarrerServeurWifi('{}')).rejects.toBe('Port occupé');
  });

  it('renders PDF pages only through the mobile plugin', async () => {
    expect(await rendrePagesPdf('YQ==')).toEqual({
      ok: false,
      pages: [],
      message: 'Rendu PDF natif indisponible hors Android.',
    });
    mobile({ renderPdfPages: () => Promise.resolve({ pages: ['p1'] }) });
    expect(await rendrePagesPdf('YQ==')).toEqual({ ok: true, pages: ['p1'] });
  });
});

describe('réponses des hôtes', () => {
  // A malformed answer is a failure with its reason, never a value of the wrong type.
  it.each([
    [
      'a desktop save without a path',
      () => bureau({ enregistrer_fichier_local: null }),
      () => enregistrerFichierLocal('a.csv', 'text/csv', 'YQ=='),
      {
        ok: false,
        message:
          "Échec d'enregistrement Windows : réponse inattendue de l'hôte (chemin du fichier absent)",
      },
    ],
    [
      'a mobile save whose path is a number',
      () => mobile({ saveFile: () => Promise.resolve({ path: 12 }) }),
      () => enregistrerFichierLocal('a.csv', 'text/csv', 'YQ=='),
      {
        ok: false,
        message:
          "Échec d'enregistrement Android : réponse inattendue de l'hôte (« path » : texte attendu)",
      },
    ],
    [
      'PDF pages that are not a list',
      () => mobile({ renderPdfPages: () => Promise.resolve({ pages: 'pas une liste' }) }),
      () => rendrePagesPdf('YQ=='),
      {
        ok: false,
        pages: [],
        message: "Échec rendu PDF natif : réponse inattendue de l'hôte (« pages » : liste attendu)",
      },
    ],
    [
      'a status whose port is a text',
      () => bureau({ etat_serveur_wifi: '{"actif":true,"port":"47820"}' }),
      () => lireEtatServeurWifi(),
      { actif: false, ip: '127.0.0.1', port: 47820, url_base: '', sessions: [], revision: 0 },
    ],
    [
      'an update answer that is not JSON',
      () => bureau({ verifier_manifeste_maj_http: '{tronqué' }),
      () => lireManifesteMaj('https://maj.example/m.json'),
      { status: 0, body: '', error: "réponse inattendue de l'hôte (JSON illisible)" },
    ],
  ] as const)('%s', async (_cas, installer, appeler, attendu) => {
    installer();
    expect(await appeler()).toEqual(attendu);
  });

  it('lets a malformed start answer reach the caller as an error', async () => {
    bureau({ demarrer_serveur_wifi: [] });
    await expect(demarrerServeurWifi('{}')).rejects.toThrow('objet attendu, reçu liste');
  });

  it('reads the mobile {json} envelope and keeps the host’s extra members', async () => {
    mobile({
      pullWifiMutations: () =>
        Promise.resolve({ json: '{"mutations":[],"sessions":[],"revision":2,"comptes_maj":null}' }),
      wifiServerStatus: () => Promise.resolve({ json: '{"actif":true,"ip":"10.0.0.2","nb":3}' }),
    });
    expect(await tirerMutationsWifi()).toEqual({ mutations: [], sessions: [], revision: 2 });
    expect(await lireEtatServeurWifi()).toMatchObject({ actif: true, ip: '10.0.0.2', nb: 3 });
  });
});

describe('échelle des hôtes', () => {
  it('tries the desktop, then the mobile host, then the browser', async () => {
    const ouvrir = vi.spyOn(window, 'open').mockImplementation(() => null);
    const openWhatsApp = vi.fn(() => Promise.resolve());
    const invoke = bureau({ ouvrir_url_externe: undefined });
    mobile({ openWhatsApp });
    await ouvrirWhatsApp('a');
    expect([
      invoke.mock.calls.length,
      openWhatsApp.mock.calls.length,
      ouvrir.mock.calls.length,
    ]).toEqual([1, 0, 0]);
    delete fen.__KALVOR_HOTE__;
    await ouvrirWhatsApp('a');
    expect([openWhatsApp.mock.calls.length, ouvrir.mock.calls.length]).toEqual([1, 0]);
    mobile({});
    await ouvrirWhatsApp('a');
    expect(ouvrir).toHaveBeenCalledOnce();
  });
});

describe('impression', () => {
  it('renders the PDF only for the phone print service', async () => {
    const printPdf = vi.fn(() => Promise.resolve());
    mobile({ printPdf });
    const rendre = vi.fn(() => Promise.resolve('JVBERi0='));
    expect((await imprimerPdf(rendre, '<p>x</p>', 'Liste', 'landscape')).ok).toBe(true);
    expect(rendre).toHaveBeenCalledTimes(1);
    expect(printPdf).toHaveBeenCalledWith(expect.objectContaining({ base64: 'JVBERi0=' }));

    delete fen.Capacitor;
    const rendreBureau = vi.fn(() => Promise.resolve('JVBERi0='));
    await imprimerPdf(rendreBureau, '<p>x</p>', 'Liste');
    expect(rendreBureau).not.toHaveBeenCalled();
  });
});

describe('téléchargement de mise à jour par l’hôte de bureau', () => {
  it('demande les octets reçus pendant le téléchargement, puis s’arrête', async () => {
    vi.useFakeTimers();
    try {
      const MIO = 1024 * 1024;
      let recus = 0;
      let finir: (r: unknown) => void = () => {};
      const invoke = vi.fn((commande: string) => {
        if (commande === 'progression_maj_exe') return Promise.resolve({ recus });
        return new Promise((r) => {
          finir = r;
        });
      });
      fen.__KALVOR_HOTE__ = { invoke };
      const vues: { pourcentage: number; recuMio: number; totalMio: number }[] = [];
      const resultat = telechargerEtInstallerMaj({
        url: 'https://maj.example/p.deb',
        nomFichier: 'p.deb',
        sha256Attendu: 'a'.repeat(64),
        tailleOctets: 100 * MIO,
        onProgression: (p) => vues.push(p),
      });
      recus = 25 * MIO;
      await vi.advanceTimersByTimeAsync(500);
      recus = 50 * MIO;
      await vi.advanceTimersByTimeAsync(500);
      finir('{"ok":true,"path":"/maj/p.deb","message":"Paquet vérifié."}');
      expect(await resultat).toMatchObject({ ok: true, chemin: '/maj/p.deb' });
      const sondages = invoke.mock.calls.filter(([c]) => c === 'progression_maj_exe').length;
      await vi.advanceTimersByTimeAsync(2000);
      expect(invoke.mock.calls.filter(([c]) => c === 'progression_maj_exe')).toHaveLength(sondages);
      expect(vues).toEqual([
        { pourcentage: 0, recuMio: 0, totalMio: 100 },
        { pourcentage: 25, recuMio: 25, totalMio: 100 },
        { pourcentage: 50, recuMio: 50, totalMio: 100 },
        { pourcentage: 100, recuMio: 100, totalMio: 100 },
      ]);
    } finally {
      vi.useRealTimers();
    }
  });
});
