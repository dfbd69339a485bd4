! tests/output/data/ as tests/tools/make-golden rebuilds it from the top of
! the checkout: records, echo tables, the steady profile and the file list of
! the stream of tests/output/output_test.cpp (80 segments of length 1, print
! location g in segment g with weight 0, 0.5 or 1).
program output_files
  implicit none
  character(len=*), parameter :: dir = 'tests/output/data/'
  ! the layouts as core/output/output.cpp holds them
  character(len=*), parameter :: rec = "(1P70E14.6)"
  character(len=*), parameter :: head = "(//,10X,'Initial Conditions at the Print Locations',/,10X,         41('-'),//,10X,'Location  Prev.    Inter.         Flow',   /,10X,'[L]       Seg.     Weight        [L^3/sec]',/,10X,46('-'))"
  character(len=*), parameter :: loc = "(10X,F9.2,1X,I5,2(3X,1PE12.6))"
  character(len=*), parameter :: headsol = "(//,10X,'Initial Conditions, Solute #',I3,/,10X,32('-'),/,  30X,'Concentration',/,10X,'Location        Channel       Storage',/,10X,'[L]            [mass/L^3]    [mass/L^3]',/,10X,41('-'))"
  character(len=*), parameter :: conclist = "(10X,F9.2,7X,1P,E9.3,5X,E9.3)"
  character(len=*), parameter :: names = "(//,10X,'Output Files for Solutes',/,10X,24('-'),/,                10X,'Solute #',12X,'File Name',/,10X,33('-'))"
  character(len=*), parameter :: sorbnames = "(//,10X,'Output Files for Sorbed Concentrations',/,10X,            24('-'),/,10X,'Solute #',12X,'File Name',/,10X,47('-'))"
  character(len=*), parameter :: name = "(12X,I5,13X,A40)"
  double precision, parameter :: time = 1.5d0
  double precision :: dist(80), q(80), conc(80, 2), conc2(80, 2), sorb(80, 2)
  double precision :: prtloc(70), prtwt(70), w1(70), w2(70)
  integer :: prtseg(70), i, g, j
  character(len=40) :: name40

  do i = 1, 80
    dist(i) = i - 0.5d0
    q(i) = 2.0d0 + 0.5d0 * i
    conc(i, 1) = 0.25d0 * i - 3.0d0
    conc2(i, 1) = 100.0d0 - 1.5d0 * i
    sorb(i, 1) = 0.125d0 * i
    conc(i, 2) = 2.0d0 * conc(i, 1)
    conc2(i, 2) = 2.0d0 * conc2(i, 1)
    sorb(i, 2) = 2.0d0 * sorb(i, 1)
  end do
  do g = 1, 70
    prtseg(g) = g
    prtwt(g) = mod(g, 3) * 0.5d0
    prtloc(g) = dist(g) + prtwt(g)
  end do

  ! one record of solute 1: 69 values fill one line, the 70th begins a new one
  call start('rec69')
  write(10, rec) time, (at(conc(:, 1), g), g = 1, 69)
  close(10)
  call start('rec70')
  write(10, rec) time, (at(conc(:, 1), g), g = 1, 70)
  close(10)
  ! 40 print locations with the storage zone, and their sorbed record
  call start('rec40x2')
  write(10, rec) time, (at(conc(:, 1), g), g = 1, 40), (at(conc2(:, 1), g), g = 1, 40)
  close(10)
  call start('sorb40')
  write(10, rec) time, (at(sorb(:, 1), g), g = 1, 40)
  close(10)

  ! the initial conditions at 14 print locations, without and with the storage zone
  call start('outinit1')
  call initial(.false.)
  close(10)
  call start('outinit2')
  call initial(.true.)
  close(10)
  call start('outinit2_rec_solute2')
  write(10, rec) time, (at(conc(:, 2), g), g = 1, 14), (at(conc2(:, 2), g), g = 1, 14)
  close(10)

  ! the steady-state profile of solute 2 with the storage zone, and its sorbed profile
  call start('ss2')
  do i = 1, 80
    write(10, rec) dist(i), conc(i, 2), conc2(i, 2)
  end do
  close(10)
  call start('ss2sorb')
  do i = 1, 80
    write(10, rec) dist(i), sorb(i, 2)
  end do
  close(10)

  ! two solutes with sorption: the names as read from the control file, 40 columns
  call start('openfile2')
  write(10, names)
  do j = 1, 2
    write(name40, '(A,I1,A)') 'solute', j, '.out'
    write(10, name) j, name40
  end do
  write(10, sorbnames)
  do j = 1, 2
    write(name40, '(A,I1,A)') 'sorbed', j, '.out'
    write(10, name) j, name40
  end do
  close(10)

contains

  subroutine start(file)
    character(len=*), intent(in) :: file
    open(10, file=dir//file//'.txt', status='replace', action='write')
  end subroutine

  ! the value of a segment quantity at print location g
  double precision function at(v, g)
    double precision, intent(in) :: v(:)
    integer, intent(in) :: g
    at = v(prtseg(g)) + prtwt(g) * (v(prtseg(g) + 1) - v(prtseg(g)))
  end function

  subroutine initial(storage)
    logical, intent(in) :: storage
    write(10, head)
    do g = 1, 14
      write(10, loc) prtloc(g), prtseg(g), prtwt(g), at(q, g)
    end do
    do j = 1, 2
      write(10, headsol) j
      do g = 1, 14
        w1(g) = at(conc(:, j), g)
        w2(g) = at(conc2(:, j), g)
        if (storage) then
          write(10, conclist) prtloc(g), w1(g), w2(g)
        else
          write(10, conclist) prtloc(g), w1(g)
        end if
      end do
    end do
  end subroutine

end program
