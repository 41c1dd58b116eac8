export { AssistantProprietaire } from './assistant-proprietaire';
