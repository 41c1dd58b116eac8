// The display rules the records UI borrows from the format helpers, behind
// one file so the form and the list do not depend on where they live.
export { estChampMontant, formaterMontant, formaterValeurChamp } from '../../../format';
