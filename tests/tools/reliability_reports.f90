! Writes the expected console text of the input reports added for hostile
! inputs (tests/input/data/reports/NAME.txt), with the layouts the readers use.
! Run from the top of the checkout:
!   gfortran -ffree-line-length-none -o /tmp/rr tests/tools/reliability_reports.f90 && /tmp/rr
program reliability_reports
  implicit none
  character(len=*), parameter :: dir = 'tests/input/data/reports/'
  character(len=*), parameter :: notice = '  **** Fatal Input Error, See file echo.out ****'
  character(len=*), parameter :: never = "(//,2X,'Error: A time must lie closer to zero than 9.99E+101 hours,',/,2X,'the time that stands for never in the change schedule.',//,2X,A,' [hr] : ',1PE16.8,//)"
  character(len=*), parameter :: area = "(//,2X,'Error: The main-channel area must be greater than zero.',//,2X,'Flow File Line           : ',I5,/,2X,A,' : ',I5,/,2X,'Area Specified           : ',1PE16.8,//)"

  call start('one_flowloc')
  write(10, "(//,2X,'Error:',//,2X,'The last flow location must be at (or below) the ','downstream boundary.',//,2X,'Last Flow Location {FLOWLOC()}       : ',1PE16.8,/,2X,'Distance at the Downstream Boundary  : ',1PE16.8,//)") 0.0d0, 62.5d0
  write(10, "(2X,'**** Fatal Input Error, See file echo.out ****',//)")
  close(10)

  call start('no_flowloc')
  write(10, "(//,2X,'Error: An unsteady flow file must give at least 2 flow locations.',//,10X,'Number of Flow Locations Specified : ',I5,//)") 0
  call free_notice()

  call start('negative_prints')
  write(10, "(//,2X,'Error: The number of print locations must not be negative.',//,10X,'Number of Print Locations Specified : ',I5,//)") -1
  call free_notice()

  call start('tfinal_never')
  write(10, never) 'Ending Time {TFINAL}         ', 9.99d101
  call free_notice()

  call start('tstart_before_never')
  write(10, never) 'Starting Time {TSTART}       ', -1.0d102
  call free_notice()

  call start('ustime_never')
  write(10, never) 'Begin Time of Condition 2 {USTIME}', 1.0d102
  call free_notice()

  call start('segment_length_tiny')
  write(10, "(//,2X,'Error: The segment length of a reach lies outside the range',/,2X,'that the grid factors can hold.',//,10X,'Reach Number           : ',I5,/,10X,'Segment Length [L]     : ',1PE16.8,/,10X,'Allowed Range      [L] : ',1PE9.2,' to ',1PE9.2,//)") 1, 1.0d-300/4, 1.0d-100, 1.0d100
  call free_notice()

  call start('centres_not_increasing')
  write(10, "(//,2X,'Error: The distances of the segment centres do not increase:',/,2X,'the starting distance is too large for the segment lengths.',//,2X,'Starting Distance {XSTART}             : ',1PE16.8,/,2X,'Segment Number                         : ',I5,/,2X,'Segment Length                         : ',1PE16.8,//)") 1.0d20, 1, 10.0d0
  call free_notice()

  call start('zero_area_steady')
  write(10, area) 3, 'Reach Number            ', 1, 0.0d0
  call free_notice()

  call start('negative_area_unsteady')
  write(10, area) 8, 'Flow Location Number    ', 2, -1.0d0
  call free_notice()

  call start('flux_subnormal_qstart')
  write(10, "(//,2X,'Error: For IBOUND=2, the flow at the upstream boundary is too small:',/,2X,'the mass fluxes divided by it are not finite numbers.',//,2X,'Flowrate at Upstream Boundary : ',1PE16.8,/,2X,'Mass Flux {USBC}              : ',1PE16.8,//)") 1.0d-320, 1.0d0
  call free_notice()

  call start('segment_flow_overflows')
  write(10, "(//,2X,'Error: The channel flow of a segment is not a finite number:',/,2X,'the flows of the flow file are too large.',//,2X,'Segment Number : ',I5,//)") 1
  call free_notice()

contains

  subroutine start(name)
    character(len=*), intent(in) :: name
    open(10, file=dir//name//'.txt', status='replace', action='write')
  end subroutine

  ! error and error3 write the notice in free form: one blank, then the text.
  subroutine free_notice()
    write(10, *) notice
    close(10)
  end subroutine

end program
