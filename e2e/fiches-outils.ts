// Steps shared by the records end-to-end tests and benchmarks: a fresh device
// with its owner account, and the way to a module at a given window width.
import type { Browser, Page } from 'playwright-core';

export const PIN_PROPRIETAIRE = '246810';

export async function ouvrirPageProprietaire(
  navigateur: Browser,
  url: string,
  largeur: number,
  hauteur = 900,
): Promise<Page> {
  const contexte = await navigateur.newContext({
    viewport: { width: largeur, height: hauteur },
    acceptDownloads: true,
  });
  const page = await contexte.newPage();
  await page.goto(url);
  await page.getByTestId('champ-identifiant').fill('capitaine');
  await page.getByTestId('champ-pin').fill(PIN_PROPRIETAIRE);
  await page.getByTestId('bouton-etape-suivante').click();
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.getByTestId(largeur < 640 ? 'barre-navigation-bas' : 'kalvor-sidebar').waitFor();
  return page;
}

/** Opens a module from the side bar (wide windows) or the bottom bar / drawer (phones). */
export async function ouvrirModule(page: Page, moduleId: string): Promise<void> {
  const largeur = page.viewportSize()?.width ?? 1280;
  if (largeur >= 640) {
    await page.getByTestId(`nav-${moduleId}`).click();
  } else if (['module1', 'module2', 'module3'].includes(moduleId)) {
    await page.getByTestId(`btn-nav-${moduleId}`).click();
  } else {
    await page.getByTestId('btn-nav-plus').click();
    await page.getByTestId(`drawer-plus-${moduleId}`).click();
  }
  await page.getByTestId(`module-${moduleId}`).waitFor();
}
