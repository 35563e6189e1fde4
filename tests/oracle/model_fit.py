"""The refinement steps of the model's run (part of cohencell_model)."""

from model_arith import *  # noqa: F401,F403
from model_reader import *  # noqa: F401,F403
from model_files import *  # noqa: F401,F403
from model_tables import *  # noqa: F401,F403
import model_warnings as mw

class FitSteps:
    """The refinement proper: set-up, normal equations, solution, refined
    cell and residual pass."""

    def fit(self, ns):
        """Continues the run from the names of its first part (`ns`)."""
        code = ns.get("code")
        lam = ns.get("lam")
        n_lines = ns.get("n_lines")
        pi = ns.get("pi")
        refl = ns.get("refl")
        source = ns.get("source")
        system = ns.get("system")
        ta = ns.get("ta")
        talpha = ns.get("talpha")
        tb = ns.get("tb")
        tbeta = ns.get("tbeta")
        tc = ns.get("tc")
        tgamma = ns.get("tgamma")
        trial = ns.get("trial")

        # ---- set-up ----
        n_cell = CELL_PARAMETERS[system]
        n_terms = INSTRUMENT_TERMS[code]
        m_size = 6 + n_terms
        dof = n_lines - n_cell - n_terms
        if dof <= 0:
            raise RefineFailure(
                "%s: %d reflection line(s) cannot refine %d parameter(s) (%d "
                "of the cell, %d instrumental); at least %d lines are needed"
                % (source, n_lines, n_cell + n_terms, n_cell, n_terms,
                   n_cell + n_terms + 1))
        talpha = (talpha * pi) / 180
        tbeta = (tbeta * pi) / 180
        tgamma = (tgamma * pi) / 180
        rq1, rq2, rq3, rc1, rc2, rc3, _, _, _ = transform_cell(
            ta, tb, tc, talpha, tbeta, tgamma)
        try:
            check_step("the reciprocal of the trial cell (the trial lengths "
                       "and angles must form a cell)")
        except FloatTrap as trap:
            raise FloatTrap(mw.explained(str(trap),
                                         mw.trial_cell_cause(trial)))
        lengths = [None, rq1, rq2, rq3]
        rcos = [None, rc1, rc2, rc3]
        ptrial = [ZERO] * 10
        for i in (1, 2, 3):
            ptrial[i] = lengths[i] * lengths[i]
        j, kk = 2, 3
        for i in (1, 2, 3):
            ptrial[3 + i] = ((2.0 * lengths[j]) * lengths[kk]) * rcos[i]
            j = cyclic_successor(j)
            kk = cyclic_successor(kk)
        check_step("the trial parameters")

        # ---- rows and normal equations ----
        active = [False] + [is_active(s, system, code) for s in range(1, 10)]
        amat = matrix9()
        vvec = [ZERO] * 10
        table = []
        qobs, dobs, qtrial = [], [], []
        for number, (h, k, l, obs, w, cor, theta, _) in enumerate(refl, 1):
            x = [ZERO] * 11
            th = (theta * pi) / 180
            x[1] = Real(int32_product(h, h))
            x[2] = Real(int32_product(k, k))
            x[3] = Real(int32_product(l, l))
            if system in (1, 5, 8):
                x[4] = Real(int32_product(k, l))
            if system in (1, 2, 5, 8):
                x[5] = Real(int32_product(l, h))
            if system in (1, 4, 5, 8):
                x[6] = Real(int32_product(h, k))
            if system >= 4:
                x[1] = x[1] + x[2]
                x[2] = ZERO
                if system == 4:
                    x[1] = x[1] + x[6]
                    x[6] = ZERO
                elif system in (5, 7, 8):
                    x[1] = x[1] + x[3]
                    x[3] = ZERO
                    if system != 7:
                        x[4] = x[4] + x[5] + x[6]
                        x[5] = ZERO
                        x[6] = ZERO
            if code == 3:
                x[7] = sin(2 * th)
            elif code == 5:
                x[7] = sin(2 * th)
                x[8] = cos(th) * sin(2 * th)
            elif code == 4:
                x[7] = cos(th) * sin(2 * th)
            u = (sin(th) * 2.0) / lam
            q = u * u
            d_obs = 1.0 / sqrt(q)
            qt = ZERO
            for s in range(1, 7):
                qt = qt + ptrial[s] * x[s]
            x[10] = (q - qt) * 100000.0
            table.append(x)
            qobs.append(q)
            dobs.append(d_obs)
            qtrial.append(qt)
            wr = [ZERO] * 11
            for s in range(1, 11):
                wr[s] = w * x[s]
            for s in range(1, m_size + 1):
                if not active[s]:
                    continue
                for t2 in range(s, m_size + 1):
                    if active[t2]:
                        amat[s][t2] = amat[s][t2] + wr[s] * wr[t2]
                vvec[s] = vvec[s] + wr[s] * wr[10]
            check_step(lambda: "the observation equation of line %d (%d %d %d)"
                       % (number, h, k, l))

        # ---- solution ----
        for i in range(1, m_size + 1):
            for j2 in range(1, m_size + 1):
                amat[j2][i] = amat[i][j2]
        for s in range(1, 10):
            if not active[s]:
                amat[s][s] = ONE
        cmat = matrix9()
        cofactor_matrix(9, amat, cmat)
        det = ZERO
        for k2 in range(1, m_size + 1):
            det = det + cmat[1][k2] * amat[1][k2]
        check_step("the inversion of the normal equations")
        if det == 0.0:
            raise RefineFailure("%s: the normal equations are singular: %s"
                                % (source, singularity(system, code, m_size,
                                                       amat, refl, table)))
        for i in range(1, m_size + 1):
            for j2 in range(1, m_size + 1):
                cmat[j2][i] = cmat[i][j2]
        for s in range(1, 10):
            if not active[s]:
                cmat[s][s] = ZERO
        shift = [ZERO] * 10
        for i in range(1, m_size + 1):
            acc = ZERO
            for j2 in range(1, m_size + 1):
                acc = acc + cmat[i][j2] * vvec[j2]
            shift[i] = acc / (det * 100000.0)
        check_step("the parameter shifts")
        if system == 8:
            for s in range(1, 7):
                shift[s] = ZERO
        if system in (5, 7):
            shift[3] = shift[1]
        if system >= 4:
            shift[2] = shift[1]
        if system == 5:
            shift[5] = shift[4]
            shift[6] = shift[4]

        # ---- refined cell ----
        pref = [ZERO] * 10
        for s in range(1, m_size + 1):
            pref[s] = ptrial[s] + shift[s]
        ast, bst, cst = sqrt(pref[1]), sqrt(pref[2]), sqrt(pref[3])
        cos_al = pref[4] / ((bst * cst) * 2)
        cos_be = pref[5] / ((cst * ast) * 2)
        cos_ga = pref[6] / ((ast * bst) * 2)
        if system == 4:
            cos_ga = -cos(tgamma)

        def arc(cv):
            ang = acos(cv)
            return pi if ang == 0.0 else ang

        ral, rbe, rga = arc(cos_al), arc(cos_be), arc(cos_ga)
        a, b, c, ca, cb, cg, _, _, volume = transform_cell(
            ast, bst, cst, ral, rbe, rga)
        try:
            check_step("the refined cell")
        except FloatTrap as trap:
            raise FloatTrap(mw.explained(
                str(trap), mw.refined_cell_cause(system, pref[:7])))
        if system <= 7:
            self.empty()
            self.line().skip(1).text("Refined Cell Dimensions").end()
            self.line().skip(1).text("-" * 23).end()
            self.cell_lengths_line(a, b, c)

        # ---- residual pass ----
        wsum = ZERO
        qcalc, dcalc, thcalc, qcor, vc, ed = [], [], [], [], [], []
        for i, x in enumerate(table):
            qc = ZERO
            for s in range(1, 7):
                qc = qc + x[s] * pref[s]
            if system == 8:
                dc = 1.0 / sqrt(qtrial[i])
            else:
                dc = 1.0 / sqrt(qc)
            thc = asin(lam / (2.0 * dc))
            qr = qobs[i] - ((x[7] * shift[7] + x[8] * shift[8])
                            + x[9] * shift[9])
            r = qc - qr
            if code >= 2:
                refl[i][5] = 2.0 * asin((sqrt(qr) * lam) / 2.0)
            wsum = wsum + refl[i][4] * (r * r)
            qcalc.append(qc)
            dcalc.append(dc)
            thcalc.append(thc)
            qcor.append(qr)
            vc.append(-(r * 100000.0))
            ed.append(dc - dobs[i])
            check_step(lambda: "the calculated 2-theta of line %d (%d %d %d)%s"
                       % (i + 1, refl[i][0], refl[i][1], refl[i][2],
                          residual_cause(system, code, lam, qc, dc, qr)))
        s2 = wsum / Real(float(dof))
        vfac = s2 / det
        check_step("the variance of unit weight")

        ns.update(locals())
        return ns
