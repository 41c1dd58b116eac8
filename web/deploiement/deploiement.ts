// The deployment settings (the maker's names, pictures, contacts and update
// server) as the page reads them from the deployment file at the root. The
// file is checked once, here: a wrong file stops the page at start rather
// than letting a screen find a hole later.

export interface Fabricant {
  nom: string;
  responsable: string;
  /** Page-relative picture addresses ("medias/fabricant/logo.png"). */
  logo: string;
  signature: string;
  cachet: string;
}

export interface DeploiementMaj {
  /** "https://" + host[:port] of the update server, without a final slash. */
  serveur: string;
  cheminsManifeste: string[];
  /** host[:port] names a download address may point to (https only). */
  hotesAutorises: string[];
  /** Ed25519 publisher keys, Base64URL, 32 bytes each once decoded. */
  clesPubliques: string[];
}

export interface Deploiement {
  /** Reverse-domain identifier (storage names, data folders) and x.y.z version, shared with the host. */
  application: { identifiant: string; version: string };
  fabricant: Fabricant;
  maj: DeploiementMaj;
  portail: string;
  support: { libelle: string; whatsapp: string };
  /** Digits of the number WhatsApp messages go to by default; empty lets WhatsApp ask. */
  whatsappDefaut: string;
  prefixeWhatsapp: string;
  site: { hotePrincipal: string; hoteNu: string };
}

function objet(valeur: unknown, chemin: string): Record<string, unknown> {
  if (!valeur || typeof valeur !== 'object' || Array.isArray(valeur))
    throw new Error(`Déploiement : ${chemin} doit être un objet.`);
  return valeur as Record<string, unknown>;
}

function texte(o: Record<string, unknown>, cle: string, chemin: string, vide = false): string {
  const v = o[cle];
  if (typeof v !== 'string' || (!vide && v.trim() === ''))
    throw new Error(`Déploiement : ${chemin}.${cle} doit être un texte${vide ? '' : ' non vide'}.`);
  return v;
}

function textes(o: Record<string, unknown>, cle: string, chemin: string): string[] {
  const v = o[cle];
  if (!Array.isArray(v) || v.length === 0 || v.some((x) => typeof x !== 'string' || !x))
    throw new Error(`Déploiement : ${chemin}.${cle} doit être une liste de textes non vide.`);
  return [...(v as string[])];
}

/** Checks a parsed deployment file; throws a French message naming the faulty member. */
export function lireDeploiement(brut: unknown): Deploiement {
  const racine = objet(brut, 'racine');
  const application = objet(racine.application, 'application');
  const identifiant = texte(application, 'identifiant', 'application');
  if (!/^[a-z0-9]+(\.[a-z0-9]+)+$/.test(identifiant))
    throw new Error(
      'Déploiement : application.identifiant doit être de la forme « com.exemple.nom ».',
    );
  const version = texte(application, 'version', 'application');
  if (!/^\d+\.\d+\.\d+$/.test(version))
    throw new Error('Déploiement : application.version doit être de la forme « 1.2.3 ».');
  const f = objet(racine.fabricant, 'fabricant');
  const m = objet(racine.maj, 'maj');
  const support = objet(racine.support, 'support');
  const site = objet(racine.site, 'site');
  const serveur = texte(m, 'serveur', 'maj');
  const hote = /^https:\/\/([^/]+)$/.exec(serveur)?.[1];
  const hotesAutorises = textes(m, 'hotesAutorises', 'maj');
  if (!hote || !hotesAutorises.includes(hote))
    throw new Error('Déploiement : maj.serveur doit être https://hôte, hôte autorisé.');
  const cheminsManifeste = textes(m, 'cheminsManifeste', 'maj');
  if (cheminsManifeste.some((c) => !c.startsWith('/')))
    throw new Error('Déploiement : maj.cheminsManifeste commence par « / ».');
  const prefixeWhatsapp = texte(racine, 'prefixeWhatsapp', 'racine');
  if (!prefixeWhatsapp.startsWith('https://'))
    throw new Error('Déploiement : prefixeWhatsapp doit être en https.');
  return {
    application: { identifiant, version },
    fabricant: {
      nom: texte(f, 'nom', 'fabricant'),
      responsable: texte(f, 'responsable', 'fabricant'),
      logo: texte(f, 'logo', 'fabricant'),
      signature: texte(f, 'signature', 'fabricant'),
      cachet: texte(f, 'cachet', 'fabricant'),
    },
    maj: {
      serveur,
      cheminsManifeste,
      hotesAutorises,
      clesPubliques: textes(m, 'clesPubliques', 'maj'),
    },
    portail: texte(racine, 'portail', 'racine'),
    support: {
      libelle: texte(support, 'libelle', 'support'),
      whatsapp: texte(support, 'whatsapp', 'support', true),
    },
    whatsappDefaut: texte(racine, 'whatsappDefaut', 'racine', true),
    prefixeWhatsapp,
    site: {
      hotePrincipal: texte(site, 'hotePrincipal', 'site'),
      hoteNu: texte(site, 'hoteNu', 'site'),
    },
  };
}
