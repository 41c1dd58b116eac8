import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  adresseWhatsApp,
  enregistrerFichierLocal,
  imprimerPdf,
  lireEtatServeurWifi,
  demarrerServeurWifi,
  nomDossierApplication,
  octetsVersBase64,
  ouvrirWhatsApp,
  partagerFichier,
  plateformeHote,
  rendrePagesPdf,
  tirerMutationsWifi,
  texteVersBase64,
} from '.';

type Fen = Record<string, unknown>;
const fen = window as unknown as Fen;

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
  it('encodes across several 32 KiB slices like one pass', () => {
    const octets = new Uint8Array(100_000).map((_, i) => (i * 7) % 256);
    expect(octetsVersBase64(octets)).toBe(Buffer.from(octets).toString('base64'));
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

  it('reports a desktop failure without falling back to a download', async () => {
    bureau({ enregistrer_fichier_local: new Error('Caractère base64 invalide') });
    const clic = vi.spyOn(HTMLAnchorElement.prototype, 'click');
    const r = await enregistrerFichierLocal('a.pdf', 'application/pdf', '!!');
    expect(r).toEqual({
      ok: false,
      message: "Échec d'enregistrement Windows : Caractère base64 invalide",
    });
    expect(clic).not.toHaveBeenCalled();
  });

  it('passes the desktop arguments and returns the path', async () => {
    const invoke = bureau({ enregistrer_fichier_local: '/home/x/Documents/KALVOR Quorvane/a.csv' });
    const r = await enregistrerFichierLocal('a.csv', 'text/csv', 'YQ==', true);
    expect(invoke).toHaveBeenCalledWith('enregistrer_fichier_local', {
      dossierApp: 'KALVOR Quorvane',
      nomFichier: 'a.csv',
      contenuBase64: 'YQ==',
      ouvrirApres: true,
    });
    expect(r.message).toBe('Fichier enregistré dans : /home/x/Documents/KALVOR Quorvane/a.csv');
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
  it('keeps only the digits of the number and falls back to a window', async () => {
    expect(adresseWhatsApp('Salut & à+', '+242 06 123 45 67')).toBe(
      'https://wa.me/242061234567?text=Salut%20%26%20%C3%A0%2B',
    );
    const ouvrir = vi.spyOn(window, 'open').mockImplementation(() => null);
    bureau({ ouvrir_url_externe: new Error('refusé') });
    const r = await ouvrirWhatsApp('Bonjour', '+242 06');
    expect(r.ok).toBe(true);
    expect(ouvrir).toHaveBeenCalledWith(
      'https://wa.me/24206?text=Bonjour',
      '_blank',
      'noopener,noreferrer',
    );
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
    mobile({ renderPdfPages: () => Promise.resolve({ pages: 'pas une liste' }) });
    expect(await rendrePagesPdf('YQ==')).toEqual({ ok: false, pages: [] });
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
