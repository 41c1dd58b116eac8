// The document viewer for a screen that is part of the application's start
// (home): its code and the document renderers it draws on load when a
// document is first opened, not with the start.
import { lazy, Suspense, type ReactElement } from 'react';
import type { ProprietesVisualiseurDocument } from './visualiseur-document';

const Visualiseur = lazy(() =>
  import('./visualiseur-document').then((m) => ({ default: m.VisualiseurDocument })),
);

export function VisualiseurDocumentDiffere(props: ProprietesVisualiseurDocument): ReactElement {
  return (
    <Suspense fallback={null}>
      <Visualiseur {...props} />
    </Suspense>
  );
}
