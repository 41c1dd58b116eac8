export function PointMaj() {
  return (
    <span
      className="kalvor-maj-dot"
      title="Pensez à vérifier les mises à jour si vous le souhaitez"
      aria-label="Pensez à vérifier les mises à jour si vous le souhaitez"
      role="img"
    />
  );
}
