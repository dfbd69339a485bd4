! Writes the expected echo and console texts of the unit tests of the run
! files, the print locations and the change schedule: the echo header (with
! the date of the day they were first made), the missing-file reports, the
! warning of a print location moved to the first segment centre and the
! warning of a change not aligned with the time step.
! Run from the top of the checkout (tests/tools/make-golden does):
!   gfortran -ffree-line-length-none -o /tmp/rt tests/tools/runfile_texts.f90 && /tmp/rt
program runfile_texts
  implicit none
  character(len=40) :: named

  open(10, file='tests/input/data/runfiles/header.txt', status='replace', action='write')
  write(10, "(//,10X,A51,/,22X,A30,/,22X,26('-'),///,10X,                       'Runtime Information',/,10X,19('-'),/,10X,                        'Date and Time :  ',A24)") 'TAVO SOLUTE TRANSPORT MODEL            ', 'Version: MOD40 (Feb. 1998)    ', 'Sun Dec 20 04:48:05 2026'
  close(10)

  ! openin receives the literal name, or the 40 columns of a control file line
  open(10, file='tests/input/data/runfiles/missing_control.txt', status='replace', action='write')
  write(10, "(//,2X,'Error: Input File Not Found.',//,2X,                'Missing Input File: ',A40,//)") 'control.inp'
  close(10)
  named = 'nofile.inp'
  open(10, file='tests/input/data/runfiles/missing_named.txt', status='replace', action='write')
  write(10, "(//,2X,'Error: Input File Not Found.',//,2X,                'Missing Input File: ',A40,//)") named
  close(10)

  ! a location of 2.0 above the first centre at 5.0
  open(10, file='tests/input/data/readers/moved_warning.txt', status='replace', action='write')
  write(10, "(//,10X,'WARNING: Print Location (',F14.5,')',/,10X,'is less than distance of the first segment.',//,10X,'Print location set to ',F14.5,///)") 2.0d0, 5.0d0
  close(10)

  ! a condition due at 0.25 hours with steps of 0.1 hours
  open(10, file='tests/solver/data/warning_0.25_0.2.txt', status='replace', action='write')
  write(10, "(/,10X,'WARNING:'                                                  /,10X,'Your request to change the boundary condition or ',        /,10X,'the flow variables at ',1PE11.5,' hours can not',          /,10X,'be met because it is not aligned with the time ',          /,10X,'step.  The requested change is effective at ',             1PE11.5,' hours.')") 0.25d0, 0.2d0
  close(10)
end program
