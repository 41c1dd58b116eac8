// The device label a collaborator's sign-in carries, shown in the owner's
// list of connected devices. Tested in this order: an iPad's agent may also
// name a Mac, an Android one may name Linux.
export function libelleAppareil(agent: string): string {
  const ua = agent.toLowerCase();
  if (ua.includes('android')) return 'Téléphone / Tablette Android';
  if (ua.includes('iphone') || ua.includes('ipad') || ua.includes('ios')) return 'iPhone / iPad';
  if (ua.includes('windows')) return 'Ordinateur Windows';
  if (ua.includes('mac')) return 'Ordinateur Mac';
  return 'Navigateur collaborateur';
}

export function libelleAppareilCourant(): string {
  return libelleAppareil(typeof navigator === 'undefined' ? '' : String(navigator.userAgent));
}
