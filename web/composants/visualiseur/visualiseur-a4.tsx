// The internal A4 viewer: a full-screen dialog that shows a document as A4
// sheets, pages through them, and hands print, save and share to its caller.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ReactElement,
} from 'react';
import {
  partagerFichier,
  rendrePagesPdf,
  renduPdfNatifDisponible,
  texteErreur,
} from '../../bridge';
import { NOM_ORIENTATION, nomFichierParDefaut } from '../../documents';
import type { OptionsDocument, Orientation, PlanPages, TypeDocument } from '../../documents';
import { FeuilleA4, type CertificatKalvor } from './feuille-a4';
import {
  bornerPage,
  LARGEUR_MAX_IMAGE_PX,
  nombrePages,
  pagesDuPlan,
  paginerLignes,
  pourcentageZoom,
  tailleFeuillePx,
  zoomAdopte,
  zoomAjuste,
  zoomMoins,
  zoomPlus,
  lireImages,
  type ImagePage,
  type ModeAjustement,
} from './regles-visualiseur';
import { BoutonBarre } from './bouton-barre';
import { useFermeture } from '../fermeture';
import { usePiegeFocus } from '../piege-focus';
import { TexteMessage } from '../texte-message';
import './visualiseur.css';

export interface ResultatGenerationPdf {
  ok: boolean;
  base64?: string;
  /** Why the PDF could not be made, for the user. */
  message?: string;
}

/** Renders a PDF for the viewer; a failure comes back with its reason. */
export async function genererPdfPour(
  rendre: () => Promise<string>,
): Promise<ResultatGenerationPdf> {
  try {
    return { ok: true, base64: await rendre() };
  } catch (erreur) {
    return { ok: false, message: `Génération du PDF impossible : ${texteErreur(erreur)}` };
  }
}

export interface ProprietesVisualiseur {
  document: OptionsDocument;
  typeDocument: TypeDocument;
  modeOfficielKalvor?: CertificatKalvor;
  genererPdf?: () => Promise<ResultatGenerationPdf>;
  /** Where the PDF's layout puts each piece, so the sheets are cut as the paper is. */
  planifierPages?: () => Promise<PlanPages | null>;
  nomFichierPdf?: string;
  surChangementOrientation: (orientation: Orientation) => void;
  surImprimer: () => Promise<void> | void;
  surEnregistrerPdf: () => Promise<void> | void;
  surOuvrirExterne?: () => Promise<void> | void;
  surPartager?: () => Promise<void> | void;
  surFermer: () => void;
  statutOperation?: string;
}

export function VisualiseurA4(p: ProprietesVisualiseur): ReactElement {
  const doc = p.document;
  const orientation: Orientation = doc.orientation === 'landscape' ? 'landscape' : 'portrait';
  const feuille = tailleFeuillePx(orientation);
  const [zoom, setZoom] = useState(1);
  const [mode, setMode] = useState<ModeAjustement>('width');
  const [pleinEcran, setPleinEcran] = useState(false);
  const [indexPage, setIndexPage] = useState(0);
  const [menuOuvert, setMenuOuvert] = useState(false);
  const [statutLocal, setStatutLocal] = useState('');
  const [images, setImages] = useState<ImagePage[]>([]);
  const [rendu, setRendu] = useState(false);
  const [hauteurDessinee, setHauteurDessinee] = useState(0);
  const base64Cache = useRef<string | null>(null);
  const scene = useRef<HTMLDivElement>(null);
  const feuilleRef = useRef<HTMLDivElement>(null);
  const boite = useRef<HTMLDivElement>(null);
  usePiegeFocus(boite);
  const ouvert = useRef(true);
  const menuRef = useRef(menuOuvert);
  menuRef.current = menuOuvert;
  const fermerRef = useRef(p.surFermer);
  fermerRef.current = p.surFermer;

  const [plan, setPlan] = useState<PlanPages | null>(null);
  // Until the PDF's layout is known, rows are cut by a fixed count.
  const pages = plan ? pagesDuPlan(doc, plan) : paginerLignes(doc, Boolean(p.modeOfficielKalvor));
  const total = nombrePages(images.length, pages);
  const page = bornerPage(indexPage, total);
  const image = images.length > 0 ? images[page] : undefined;
  const hauteurContenu = image
    ? Math.round((feuille.largeur * image.heightPx) / image.widthPx)
    : Math.max(feuille.hauteur, hauteurDessinee);

  useEffect(() => {
    ouvert.current = true;
    boite.current?.focus();
    return () => {
      ouvert.current = false;
    };
  }, []);

  // A new orientation or title is a new document: back to page 1, fitted to the width.
  useEffect(() => {
    setIndexPage(0);
    setMode('width');
  }, [orientation, doc.titre]);

  const planifier = p.planifierPages;
  useEffect(() => {
    setPlan(null);
    if (!planifier) return;
    let actif = true;
    planifier().then(
      (lu) => {
        if (actif) setPlan(lu);
      },
      () => {
        // The estimated sheets stay: the export reports its own failure.
      },
    );
    return () => {
      actif = false;
    };
  }, [planifier]);

  // Page images exist only where the mobile host can draw PDF pages.
  const nbLignes = doc.lignes.length;
  const nbSections = doc.sections?.length ?? 0;
  const nbPaires = doc.pairesFiche?.length ?? 0;
  const generer = p.genererPdf;
  useEffect(() => {
    base64Cache.current = null;
    setImages([]);
    if (!generer || !renduPdfNatifDisponible()) return;
    let actif = true;
    setRendu(true);
    const tache = async (): Promise<void> => {
      try {
        const pdf = await generer();
        if (!actif || !pdf.ok || !pdf.base64) return;
        base64Cache.current = pdf.base64;
        const r = await rendrePagesPdf(pdf.base64, LARGEUR_MAX_IMAGE_PX[orientation]);
        if (actif && r.ok) setImages(lireImages(r.pages));
      } catch {
        // The HTML sheets stay: a failed page rendering is not worth a message.
      } finally {
        if (actif) setRendu(false);
      }
    };
    void tache();
    return () => {
      actif = false;
    };
  }, [generer, orientation, doc.titre, nbLignes, nbSections, nbPaires]);

  // Measures the drawn sheet so "page" fit accounts for content taller than A4;
  // what is drawn changes with the document, the page and the page images.
  useLayoutEffect(() => {
    const h = feuilleRef.current?.scrollHeight ?? 0;
    if (h !== hauteurDessinee) setHauteurDessinee(h);
  }, [hauteurDessinee, doc, page, images, rendu]);

  const ajuster = useCallback(() => {
    const el = scene.current;
    if (!el) return;
    const propose = zoomAjuste(mode, {
      largeurScene: el.clientWidth,
      hauteurScene: el.clientHeight,
      largeurFeuille: feuille.largeur,
      hauteurContenu,
    });
    setZoom((actuel) => zoomAdopte(actuel, propose));
  }, [mode, feuille.largeur, hauteurContenu]);

  useLayoutEffect(() => {
    ajuster();
  }, [ajuster, page, orientation, pleinEcran]);

  useEffect(() => {
    const el = scene.current;
    window.addEventListener('resize', ajuster);
    const observateur = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(ajuster);
    if (el) observateur?.observe(el);
    return () => {
      window.removeEventListener('resize', ajuster);
      observateur?.disconnect();
    };
  }, [ajuster]);

  // Back closes the menu first (opened last, so on top), then the viewer.
  useFermeture(true, () => fermerRef.current());
  useFermeture(menuOuvert, () => setMenuOuvert(false));

  // Escape closes the menu first, then the viewer.
  useEffect(() => {
    const fermerUnNiveau = (): void => {
      if (menuRef.current) setMenuOuvert(false);
      else fermerRef.current();
    };
    const surTouche = (e: KeyboardEvent): void => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      fermerUnNiveau();
    };
    document.addEventListener('keydown', surTouche);
    return () => {
      document.removeEventListener('keydown', surTouche);
    };
  }, []);

  const avecStatut = async (texte: string, action: () => Promise<void> | void): Promise<void> => {
    setStatutLocal(texte);
    try {
      await action();
    } finally {
      if (ouvert.current) setStatutLocal('');
    }
  };

  const imprimer = async (): Promise<void> => {
    setMenuOuvert(false);
    await avecStatut(
      `Préparation de l'impression A4 ${NOM_ORIENTATION[orientation]}…`,
      p.surImprimer,
    );
  };

  const enregistrer = async (): Promise<void> => {
    await avecStatut(
      `Enregistrement du PDF A4 ${NOM_ORIENTATION[orientation]}…`,
      p.surEnregistrerPdf,
    );
  };

  const partager = async (): Promise<void> => {
    setMenuOuvert(false);
    if (p.surPartager) {
      await p.surPartager();
      return;
    }
    if (!p.genererPdf) return;
    setStatutLocal('Préparation du partage PDF…');
    try {
      let base64 = base64Cache.current;
      if (!base64) {
        const pdf = await p.genererPdf();
        if (!pdf.ok || !pdf.base64) {
          setStatutLocal(pdf.message ?? '');
          if (!pdf.message) await p.surEnregistrerPdf();
          return;
        }
        base64 = pdf.base64;
        base64Cache.current = base64;
      }
      const r = await partagerFichier(
        p.nomFichierPdf || nomFichierParDefaut(orientation),
        'application/pdf',
        base64,
        doc.titre,
      );
      if (ouvert.current) setStatutLocal(r.message);
    } catch {
      if (ouvert.current) setStatutLocal('Partage PDF impossible.');
    }
  };

  const ouvrirExterne = async (): Promise<void> => {
    setMenuOuvert(false);
    await p.surOuvrirExterne?.();
  };

  const changerOrientation = (o: Orientation): void => {
    if (o !== orientation) p.surChangementOrientation(o);
  };

  const statut =
    statutLocal || p.statutOperation || (rendu ? 'Rendu interne du PDF officiel en cours…' : '');
  const largeurCadre = Math.ceil(feuille.largeur * zoom);
  const hauteurCadre = Math.ceil(hauteurContenu * zoom);
  const pageCourante = pages[Math.min(page, pages.length - 1)];

  return (
    <div className="kalvor-visu-fond kalvor-visionneuse-fond kalvor-no-print" role="presentation">
      <div
        ref={boite}
        className={`kalvor-visu kalvor-apercu-document${pleinEcran ? ' plein-ecran' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-label={`Visualiseur PDF A4 : ${doc.titre}`}
        data-testid="visualiseur-a4-interne"
        data-pdf-source={images.length > 0 ? 'native-pdfrenderer' : 'a4-proportionnel'}
        tabIndex={-1}
      >
        <div className="kalvor-visu-barre-haut" data-testid="barre-doc-superieure">
          <BoutonBarre
            id="doc-btn-retour"
            libelle="Retour à l'écran précédent"
            onClick={p.surFermer}
          >
            Retour
          </BoutonBarre>
          <div className="kalvor-visu-titre" title={doc.titre}>
            {doc.titre}
          </div>
          <BoutonBarre
            id="fermer-apercu"
            libelle="Fermer le visualiseur documentaire"
            onClick={p.surFermer}
          >
            Fermer
          </BoutonBarre>
        </div>
        <div className="kalvor-visu-barre-zoom" data-testid="barre-doc-zoom">
          <div className="kalvor-visu-groupe" role="radiogroup" aria-label="Orientation A4">
            {(['portrait', 'landscape'] as const).map((o) => (
              <button
                key={o}
                type="button"
                role="radio"
                aria-checked={orientation === o}
                className={`kalvor-btn kalvor-btn-compact${orientation === o ? ' kalvor-btn-primaire' : ''}`}
                data-testid={`orientation-apercu-${o}`}
                onClick={() => changerOrientation(o)}
              >
                {NOM_ORIENTATION[o]}
              </button>
            ))}
          </div>
          <div className="kalvor-visu-groupe">
            <BoutonBarre
              id="doc-zoom-moins"
              libelle="Zoom arrière"
              onClick={() => {
                setMode('manual');
                setZoom((z) => zoomMoins(z));
              }}
            >
              −
            </BoutonBarre>
            <span className="kalvor-visu-pct" data-testid="doc-zoom-pct">
              {pourcentageZoom(zoom)}
            </span>
            <BoutonBarre
              id="doc-zoom-plus"
              libelle="Zoom avant"
              onClick={() => {
                setMode('manual');
                setZoom((z) => zoomPlus(z));
              }}
            >
              +
            </BoutonBarre>
            <BoutonBarre
              id="doc-zoom-fit"
              titre="Ajuster à la largeur"
              actif={mode === 'width'}
              onClick={() => setMode('width')}
            >
              Largeur
            </BoutonBarre>
            <BoutonBarre
              id="doc-zoom-page"
              titre="Ajuster à la page entière"
              actif={mode === 'page'}
              onClick={() => setMode('page')}
            >
              Page
            </BoutonBarre>
            <BoutonBarre id="doc-plein-ecran" onClick={() => setPleinEcran((v) => !v)}>
              {pleinEcran ? 'Réduire' : 'Plein écran'}
            </BoutonBarre>
          </div>
          <div className="kalvor-visu-groupe">
            <BoutonBarre
              id="doc-page-prec"
              desactive={page <= 0}
              onClick={() => setIndexPage(page - 1)}
            >
              Préc.
            </BoutonBarre>
            <span className="kalvor-visu-page" data-testid="doc-page-ind">
              Page {page + 1} sur {total}
            </span>
            <BoutonBarre
              id="doc-page-suiv"
              desactive={page >= total - 1}
              onClick={() => setIndexPage(page + 1)}
            >
              Suiv.
            </BoutonBarre>
          </div>
        </div>
        <div className="kalvor-visu-scene" ref={scene}>
          <div className="kalvor-visu-cadre" style={{ width: largeurCadre, height: hauteurCadre }}>
            <div
              ref={feuilleRef}
              className={`kalvor-a4-feuille ${orientation}`}
              data-testid="apercu-feuille-a4"
              data-orientation={orientation}
              style={{
                width: feuille.largeur,
                minHeight: image ? undefined : feuille.hauteur,
                transform: `scale(${zoom})`,
              }}
            >
              {image ? (
                <img
                  data-testid="apercu-page-pdf-native"
                  src={image.dataUrl}
                  alt={`Page PDF ${page + 1} sur ${total} — ${doc.titre}`}
                  style={{ width: feuille.largeur, height: hauteurContenu, display: 'block' }}
                />
              ) : (
                <FeuilleA4
                  doc={doc}
                  typeDocument={p.typeDocument}
                  page={pageCourante}
                  numeroPage={page + 1}
                  totalPages={total}
                  certificat={p.modeOfficielKalvor}
                />
              )}
            </div>
          </div>
        </div>
        <div className="kalvor-visu-barre-bas" data-testid="barre-doc-inferieure">
          <div className="kalvor-visu-statut" role="status" aria-live="polite">
            <TexteMessage texte={statut} />
          </div>
          <div className="kalvor-visu-actions">
            <button
              type="button"
              className="kalvor-btn"
              data-testid="apercu-imprimer"
              onClick={() => void imprimer()}
            >
              Imprimer
            </button>
            <button
              type="button"
              className="kalvor-btn kalvor-btn-primaire"
              data-testid="apercu-telecharger-pdf"
              onClick={() => void enregistrer()}
            >
              Enregistrer PDF
            </button>
            {p.surPartager || p.genererPdf ? (
              <button
                type="button"
                className="kalvor-btn"
                data-testid="apercu-partager"
                onClick={() => void partager()}
              >
                Partager
              </button>
            ) : null}
            {p.surOuvrirExterne ? (
              <div className="kalvor-visu-menu-ancre">
                <button
                  type="button"
                  className="kalvor-btn"
                  data-testid="doc-menu-plus-actions"
                  aria-label="Autres options PDF"
                  aria-expanded={menuOuvert}
                  onClick={() => setMenuOuvert((v) => !v)}
                >
                  ⋯
                </button>
                {menuOuvert ? (
                  <div className="kalvor-visu-menu" role="menu">
                    <button
                      type="button"
                      role="menuitem"
                      className="kalvor-btn"
                      data-testid="apercu-ouvrir-externe"
                      onClick={() => void ouvrirExterne()}
                    >
                      Ouvrir dans lecteur externe
                    </button>
                  </div>
                ) : null}
              </div>
            ) : null}
          </div>
        </div>
      </div>
    </div>
  );
}
