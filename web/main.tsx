import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './shell/theme/tokens.css';
import { Application } from './shell';

const racine = document.getElementById('root');
if (racine) {
  createRoot(racine).render(
    <StrictMode>
      <Application />
    </StrictMode>,
  );
}
