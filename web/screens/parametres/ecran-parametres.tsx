// Settings: the club's identity heading every document, its pictures, the
// default orientations, the field-display sliders, and the doors to updates,
// encrypted backups and example data.
import { useEffect, useRef, useState, type ChangeEvent, type ReactElement } from 'react';
import {
  verifierTailleSauvegarde,
  type ResultatRestaurationFichier,
  type ResultatSauvegarde,
} from '../../backup';
import { effacerExemples, genererExemples } from '../../core';
import { PAYS } from '../../format';
import {
  copieHotePossible,
  lireStockagePersistant,
  type EtatStockagePersistant,
} from '../../bridge';
import { texteStockagePersistant } from './stockage-parametres';
import {
  Icone,
  ListeDeroulante,
  TexteMessage,
  useApparence,
  useNavigation,
  useSession,
} from '../../composants';
import { AccesProprietaire } from './acces-proprietaire';
import { ReglagesFormulaire } from './reglages-formulaire';
import { OrientationParametres } from './orientation-parametres';
import { fusionnerStructure, reglagesAffichageParDefaut, type Structure } from '../../types';
import { DialogueSauvegarde, type ModeSauvegarde } from './dialogue-sauvegarde';
import {
  changerPays,
  enregistrerIdentite,
  MESSAGE_IDENTITE_ENREGISTREE,
  MESSAGE_RETOUR_MANUSCRIT,
  MESSAGE_VISUEL_IMPORTE,
  memeIdentite,
  paysIdentite,
  retourAuManuscrit,
} from './identite-parametres';
import {
  avecImage,
  preparerImage,
  TYPES_IMAGE_ACCEPTES,
  type ChampImage,
  type DrapeauImage,
} from './images-parametres';
import './parametres.css';
import { texteErreur } from '../../commun';

type Onglet = 'identite' | 'visuels' | 'orientation' | 'affichage';

const ONGLETS: readonly { id: Onglet; libelle: string }[] = [
  { id: 'identite', libelle: 'Identité' },
  { id: 'visuels', libelle: 'Visuels A4' },
  { id: 'orientation', libelle: 'Orientation' },
  { id: 'affichage', libelle: 'Affichage' },
];

const LIGNES_IMAGES: readonly {
  champ: ChampImage;
  drapeau: DrapeauImage;
  bouton: string;
  case: string;
  alt: string;
  id: string;
}[] = [
  {
    champ: 'logoDataUrl',
    drapeau: 'afficherLogo',
    bouton: 'Importer mon logo',
    case: 'Afficher mon logo sur les PDF',
    alt: 'Aperçu logo',
    id: 'logo',
  },
  {
    champ: 'signatureDataUrl',
    drapeau: 'apposerSignature',
    bouton: 'Importer ma signature',
    case: 'Apposer ma signature',
    alt: 'Aperçu signature',
    id: 'signature',
  },
  {
    champ: 'cachetDataUrl',
    drapeau: 'apposerCachet',
    bouton: 'Importer mon cachet',
    case: 'Apposer mon cachet',
    alt: 'Aperçu cachet',
    id: 'cachet',
  },
];

export function EcranParametres(): ReactElement {
  const app = useSession();
  const nav = useNavigation();
  const { estTelephone, appliquerReglagesAffichage } = useApparence();
  const { structure, session } = app;
  const utilisateur = session?.identifiant || 'proprietaire';
  // Every arrival on the screen shows all sections: the selection lives here only.
  const [onglet, setOnglet] = useState<Onglet | null>(null);
  const [message, setMessage] = useState('');
  const [dialogue, setDialogue] = useState<{ mode: ModeSauvegarde; fichier?: Uint8Array } | null>(
    null,
  );
  const [occupe, setOccupe] = useState(false);
  const [persistant, setPersistant] = useState<EtatStockagePersistant | null>(null);
  useEffect(() => {
    let actif = true;
    void lireStockagePersistant().then((etat) => {
      if (actif) setPersistant(etat);
    });
    return () => {
      actif = false;
    };
  }, []);
  const pays = paysIdentite(structure);
  // A message answers a button anywhere on this long page, often far below
  // the card: the card is brought into view, or an export's failure (a full
  // disk) would go unseen.
  const carteMessage = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (message) carteMessage.current?.scrollIntoView?.({ block: 'nearest' });
  }, [message]);

  // The identity as stored. Typed values show on every screen at once but stay
  // unsaved until "Enregistrer l'identité": leaving with them asks first, and
  // leaving without saving puts the stored identity back everywhere.
  // Set once for the screen's life: the latest identity and shell are read through refs.
  const enregistree = useRef(structure);
  const derniers = useRef({ app, nav, structure });
  derniers.current = { app, nav, structure };
  useEffect(() => {
    const d = derniers;
    const modifiee = () => !memeIdentite(d.current.structure, enregistree.current);
    d.current.nav.definirGardeModifications(modifiee);
    return () => {
      d.current.nav.definirGardeModifications(null);
      if (modifiee()) d.current.app.definirStructure(enregistree.current);
    };
  }, []);

  const visible = (id: Onglet) => onglet === null || onglet === id;

  /** Live edit: every screen shows the new values at once; nothing is stored. */
  const modifier = (champs: Partial<Structure>) =>
    app.definirStructure({ ...structure, ...champs });

  const sauver = async (s: Structure, texte: string = MESSAGE_IDENTITE_ENREGISTREE) => {
    app.definirStructure(s);
    const r = await enregistrerIdentite(s, texte, { utilisateur });
    if (r.ok) enregistree.current = s;
    setMessage(r.message);
  };

  const importerImage = async (
    e: ChangeEvent<HTMLInputElement>,
    champ: ChampImage,
    drapeau: DrapeauImage,
  ) => {
    const fichier = e.target.files?.[0];
    e.target.value = '';
    if (!fichier) return;
    const r = await preparerImage(fichier);
    if (!r.ok) {
      setMessage(r.message);
      return;
    }
    // Scaling a large picture takes a while: another picture or a tick box
    // saved meanwhile is in the latest identity, not in the one of the click.
    const s = avecImage(derniers.current.structure, champ, drapeau, r.dataUrl);
    if (!s) return;
    await sauver(s, MESSAGE_VISUEL_IMPORTE);
  };

  const choisirFichierSauvegarde = async (e: ChangeEvent<HTMLInputElement>) => {
    const fichier = e.target.files?.[0];
    e.target.value = '';
    if (!fichier) return;
    // An oversized file is refused before it is even read into memory.
    const tropGros = verifierTailleSauvegarde(fichier.size);
    if (tropGros) {
      setMessage(tropGros);
      return;
    }
    // The last message belongs to an earlier action; left under the dialog,
    // it would read as this restore's.
    setMessage('');
    try {
      // Bytes, not text: the restore reads them as they are, where a text of
      // the file would hold its whole size a second time in the page.
      setDialogue({ mode: 'import', fichier: new Uint8Array(await fichier.arrayBuffer()) });
    } catch (erreur) {
      setMessage(`Lecture du fichier impossible : ${texteErreur(erreur)}`);
    }
  };

  const finDialogue = (r: ResultatSauvegarde | ResultatRestaurationFichier) => {
    setDialogue(null);
    const restauration = r as ResultatRestaurationFichier;
    if (restauration.structure) {
      enregistree.current = fusionnerStructure(restauration.structure);
      app.definirStructure(enregistree.current);
    }
    if (dialogue?.mode === 'import') app.signalerDonneesModifiees();
    setMessage(r.message);
  };

  const exemples = async (generer: boolean) => {
    if (occupe) return;
    setOccupe(true);
    try {
      if (generer) {
        setMessage(`${await genererExemples(utilisateur)} exemples créés.`);
      } else {
        const n = await effacerExemples(utilisateur);
        setMessage(`${n} exemples supprimés (vos fiches réelles sont préservées).`);
      }
      app.signalerDonneesModifiees();
    } catch (erreur) {
      setMessage(texteErreur(erreur));
    } finally {
      setOccupe(false);
    }
  };

  return (
    <section className="kalvor-ecran kalvor-parametres" data-testid="ecran-parametres">
      <div className="kalvor-onglets" role="tablist" aria-label="Rubriques des paramètres">
        {ONGLETS.map((o) => (
          <button
            key={o.id}
            type="button"
            role="tab"
            aria-selected={onglet === o.id}
            className={`kalvor-btn kalvor-btn-compact${onglet === o.id ? ' kalvor-btn-primaire' : ''}`}
            data-testid={`param-tab-${o.id}`}
            onClick={() => setOnglet((actuel) => (actuel === o.id ? null : o.id))}
          >
            {o.libelle}
          </button>
        ))}
        {onglet !== null && (
          <button
            type="button"
            role="tab"
            aria-selected={false}
            className="kalvor-btn kalvor-btn-compact"
            data-testid="param-tab-tous"
            onClick={() => setOnglet(null)}
          >
            Tout afficher
          </button>
        )}
      </div>

      {message && (
        <div
          ref={carteMessage}
          className="kalvor-carte kalvor-message-parametres"
          data-testid="message-parametres"
        >
          <span role="status">
            <TexteMessage texte={message} />
          </span>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-compact"
            onClick={() => setMessage('')}
          >
            Fermer
          </button>
        </div>
      )}

      {visible('identite') && (
        <form
          className="kalvor-carte"
          data-testid="param-identite"
          noValidate
          onSubmit={(e) => {
            e.preventDefault();
            void sauver(structure);
          }}
        >
          <h2>Identité de votre entreprise et documents A4</h2>
          <div className="kalvor-grille-parametres">
            <div className="kalvor-champ">
              <label htmlFor="param-nom-org">Entreprise *</label>
              <input
                id="param-nom-org"
                data-testid="param-nom-org"
                aria-required
                aria-invalid={structure.nomOrganisme.trim() === '' || undefined}
                value={structure.nomOrganisme}
                onChange={(e) => modifier({ nomOrganisme: e.target.value })}
              />
            </div>
            <div className="kalvor-champ">
              <label htmlFor="param-pays">Pays & devise</label>
              <ListeDeroulante
                id="param-pays"
                data-testid="param-pays"
                value={pays.code}
                onChange={(e) => app.definirStructure(changerPays(structure, e.target.value))}
              >
                {PAYS.map((p) => (
                  <option key={p.code} value={p.code}>
                    {p.nom} ({p.indicatif} — {p.deviseAffichee})
                  </option>
                ))}
              </ListeDeroulante>
            </div>
            <div className="kalvor-champ">
              <label htmlFor="param-ville">Ville signature</label>
              <input
                id="param-ville"
                value={structure.villeSignature}
                onChange={(e) => modifier({ villeSignature: e.target.value })}
              />
            </div>
            <div className="kalvor-champ">
              <label htmlFor="param-fonction">Fonction</label>
              <input
                id="param-fonction"
                value={structure.signataireFonction}
                onChange={(e) => modifier({ signataireFonction: e.target.value })}
              />
            </div>
            <div className="kalvor-champ">
              <label htmlFor="param-signataire">Signataire</label>
              <input
                id="param-signataire"
                value={structure.signataireNom}
                onChange={(e) => modifier({ signataireNom: e.target.value })}
              />
            </div>
            <div className="kalvor-champ">
              <label htmlFor="param-mentions">Mentions en-tête A4</label>
              <textarea
                id="param-mentions"
                data-testid="param-mentions"
                rows={3}
                value={structure.mentionsDroite}
                onChange={(e) => modifier({ mentionsDroite: e.target.value })}
              />
            </div>
          </div>
          <button
            type="submit"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="btn-sauver-structure"
          >
            Enregistrer l'identité
          </button>
        </form>
      )}

      {visible('visuels') && (
        <div className="kalvor-carte">
          <h2>Logo, signature et cachet client sur vos documents A4 (UNI-17)</h2>
          {LIGNES_IMAGES.map((l) => {
            const image = structure[l.champ];
            return (
              <div key={l.champ} className="kalvor-ligne-image">
                <label className="kalvor-btn kalvor-btn-compact">
                  <Icone nom="importer" />
                  {l.bouton}
                  <input
                    type="file"
                    accept={TYPES_IMAGE_ACCEPTES}
                    className="kalvor-fichier-cache"
                    data-testid={`param-importer-${l.id}`}
                    onChange={(e) => void importerImage(e, l.champ, l.drapeau)}
                  />
                </label>
                {typeof image === 'string' && image !== '' && (
                  <img className="kalvor-apercu-image" src={image} alt={l.alt} height={34} />
                )}
                <label className="kalvor-case">
                  <input
                    type="checkbox"
                    data-testid={`param-case-${l.id}`}
                    checked={structure[l.drapeau] === true}
                    onChange={(e) => void sauver({ ...structure, [l.drapeau]: e.target.checked })}
                  />
                  {l.case}
                </label>
              </div>
            );
          })}
          <button
            type="button"
            className="kalvor-btn"
            data-testid="btn-retour-manuscrit"
            onClick={() => void sauver(retourAuManuscrit(structure), MESSAGE_RETOUR_MANUSCRIT)}
          >
            Retour au manuscrit
          </button>
        </div>
      )}

      {visible('orientation') && <OrientationParametres surMessage={setMessage} />}

      {visible('affichage') && (
        <div className="kalvor-carte">
          <h2>Affichage des formulaires, sauvegardes chiffrées et mises à jour</h2>
          <ReglagesFormulaire />
          <div className="kalvor-actions-parametres">
            <button
              type="button"
              className="kalvor-btn"
              data-testid="btn-reset-reglages-form"
              onClick={() =>
                appliquerReglagesAffichage(reglagesAffichageParDefaut(estTelephone), false)
              }
            >
              {estTelephone ? 'Rétablir (40 dp / 2 dp)' : 'Rétablir les valeurs par défaut'}
            </button>
            <button
              type="button"
              className="kalvor-btn"
              data-testid="param-ouvrir-mises-a-jour"
              onClick={() => nav.naviguer('mises_a_jour')}
            >
              <Icone nom="rafraichir" />
              Mises à jour & Nouveautés
              {app.rappelMaj && (
                <span className="kalvor-maj-dot" aria-label="Vérification conseillée" />
              )}
            </button>
            <button
              type="button"
              className="kalvor-btn kalvor-btn-primaire"
              data-testid="btn-exporter-sauvegarde"
              onClick={() => {
                setMessage('');
                setDialogue({ mode: 'export' });
              }}
            >
              <Icone nom="cadenas" />
              Exporter sauvegarde AES-256-GCM
            </button>
            <label className="kalvor-btn">
              <Icone nom="importer" />
              Restaurer sauvegarde
              <input
                type="file"
                accept="application/json,.json"
                className="kalvor-fichier-cache"
                data-testid="input-restaurer-sauvegarde"
                onChange={(e) => void choisirFichierSauvegarde(e)}
              />
            </label>
            {persistant && (
              <p className="kalvor-texte-aide" data-testid="etat-stockage-persistant">
                {texteStockagePersistant(persistant, copieHotePossible())}
              </p>
            )}
            <button
              type="button"
              className="kalvor-btn"
              data-testid="btn-generer-exemples"
              disabled={occupe}
              onClick={() => void exemples(true)}
            >
              <Icone nom="ajouter" />
              Générer des exemples
            </button>
            <button
              type="button"
              className="kalvor-btn kalvor-btn-destructif"
              data-testid="btn-effacer-exemples"
              disabled={occupe}
              onClick={() => void exemples(false)}
            >
              <Icone nom="corbeille" />
              Effacer les exemples
            </button>
          </div>
        </div>
      )}

      {visible('affichage') && <AccesProprietaire />}

      {dialogue && (
        <DialogueSauvegarde
          mode={dialogue.mode}
          fichier={dialogue.fichier}
          structure={structure}
          utilisateur={utilisateur}
          surFermer={() => setDialogue(null)}
          surTermine={finDialogue}
        />
      )}
    </section>
  );
}
